#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace kavro::test {

// An exit code of childStatus's child: its body threw.
inline constexpr int kChildThrew = 99;

// Runs body in a child process and returns the child's wait status, or -1 when no child could be
// started. The child ends with body's result as its exit code (kChildThrew when body throws); a
// signal that body raises ends it by that signal.
inline int childStatus(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        int code = kChildThrew;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) != child)
        if (errno != EINTR) return -1;
    return status;
}

inline bool endedBySignal(int status, int signalNumber) {
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signalNumber;
}
inline bool exitedWith(int status, int code) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

}  // namespace kavro::test
