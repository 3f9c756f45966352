#include "IndexError.h"

#include <cerrno>

namespace kavro {

std::string ioErrorText(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
        case ENOTDIR:
            return "File not found";
        case EACCES:
        case EPERM:
        case EROFS:
            return "File access denied";
        case ENOSPC:
        case EDQUOT:
            return "Disk full";
        default:
            return "I/O error " + std::to_string(errnoValue);
    }
}

IndexError IndexError::fromErrno(int errnoValue) {
    return IndexError(errnoValue, ioErrorText(errnoValue));
}

}  // namespace kavro
