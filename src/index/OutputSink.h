#pragma once

#include <cstddef>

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

// Writes to an open file descriptor (not owned).
class FdOutput final : public OutputSink {
  public:
    explicit FdOutput(int fd) : m_fd(fd) {}
    void write(const char* data, std::size_t size) override;
    void finish() override;

  private:
    int m_fd;
};

}  // namespace kavro
