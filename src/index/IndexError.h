#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

namespace kavro {

// The one error type of the index layer. what() is the text the user sees, without the final
// full stop that the application's error report adds: "File not found", "File access denied",
// "Disk full", otherwise "I/O error N".
class IndexError : public std::runtime_error {
  public:
    IndexError(int errnoValue, const std::string& userText)
        : std::runtime_error(userText), m_errno(errnoValue) {}

    static IndexError fromErrno(int errnoValue);
    // "<path> cannot be opened: File access denied": a file that is there but cannot be read.
    static IndexError cannotOpen(const std::string& nativePath, int errnoValue);
    // "<path> is damaged": an index file that no build writes (IndexCheck.h).
    static IndexError damaged(const std::string& nativePath);
    // The index file was cut short while it was read, so the answer read from it is not whole.
    static IndexError changedWhileRead();

    int errnoValue() const { return m_errno; }
    // Whether this is damaged(): a rebuild writes a whole index in its place.
    bool isDamagedIndex() const { return m_errno == EBADMSG; }

  private:
    int m_errno;
};

// The user-facing text for an errno value.
std::string ioErrorText(int errnoValue);

// True for the errors that mean one folder cannot be read (permission denied, vanished, no longer
// a folder, a loop of links, its filesystem disconnected): a walk records such a folder and goes on
// without its contents.
// Every other error (no descriptors or memory left, an input/output error) ends the walk.
bool isUnreadableFolderError(int errnoValue);

}  // namespace kavro
