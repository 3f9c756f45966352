#pragma once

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
    int errnoValue() const { return m_errno; }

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
