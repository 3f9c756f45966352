#pragma once

namespace kavro {

// The one owner of a file descriptor: closed when the owner ends or is given another, unless it
// was handed on with release(). -1 is "none". Closing keeps errno as it was, so a caller that
// reads errno after a failed call may let the descriptor go first.
class UniqueFd final {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return m_fd; }
    bool valid() const noexcept { return m_fd >= 0; }
    // Hands the descriptor on; this owner then holds none.
    int release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the descriptor held (if any) and takes fd.
    void reset(int fd = -1) noexcept;
    // Closes the descriptor now and returns what close returned (0 when none was held), with
    // errno set by close, for a caller that must know whether the data reached the file.
    int close() noexcept;

  private:
    int m_fd = -1;
};

}  // namespace kavro
