#pragma once

#include <cstddef>
#include <string>

namespace kavro {

// Where the builder's bytes go. Production writes to the temporary index file; tests put a sink
// here that fails on purpose (a full disk after N bytes).
class OutputSink {
  public:
    virtual ~OutputSink() = default;
    // Writes all size bytes or throws IndexError.
    virtual void write(const char* data, std::size_t size) = 0;
    // Makes everything written so far durable; throws IndexError.
    virtual void finish() = 0;
};

// Writes to an open file descriptor (not owned), from its start, in pieces of kPiece bytes at
// multiples of kPiece (the rest at finish): the file's cache then holds it in large pieces, which
// a reader that maps the file faults in with far fewer and cheaper faults than the small,
// unaligned pieces a writer's own buffer would leave (a search of a 3M-folder index right after
// its build: 69 page faults instead of 223).
class FdOutput final : public OutputSink {
  public:
    static constexpr std::size_t kPiece = std::size_t{2} << 20;

    explicit FdOutput(int fd) : m_fd(fd) {}
    void write(const char* data, std::size_t size) override;
    void finish() override;

  private:
    void writeOut(const char* data, std::size_t size);

    int m_fd;
    std::string m_pending;  // given since the last multiple of kPiece, not yet written
};

}  // namespace kavro
