/*
 * Turns errno values into the sentences shown to the user and builds the IndexError objects that
 * carry both. The factories return the error and leave throwing to the caller.
 */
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
        case EMFILE:
        case ENFILE:
            return "Too many open files";
        case ENOMEM:
            return "Out of memory";
        default:
            // Unlisted codes keep their number, so EIO, 5 on Linux, reads "I/O error 5".
            return "I/O error " + std::to_string(errnoValue);
    }
}

// True for errors that concern the one folder, such as one deleted after it was listed. Shortages
// like EMFILE or ENOMEM give false, since they say nothing about the folder itself.
bool isUnreadableFolderError(int errnoValue) {
    switch (errnoValue) {
        case EACCES:
        case EPERM:
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENOTCONN:  // its filesystem is gone: a disconnected FUSE mount
        case ESTALE:    // deleted on the NFS server
            return true;
        default:
            return false;
    }
}

IndexError IndexError::fromErrno(int errnoValue) {
    return IndexError(errnoValue, ioErrorText(errnoValue));
}

IndexError IndexError::cannotOpen(const std::string& nativePath, int errnoValue) {
    return IndexError(errnoValue, nativePath + " cannot be opened: " + ioErrorText(errnoValue));
}

// No system call failed here; EBADMSG is chosen as the code for bad content.
IndexError IndexError::damaged(const std::string& nativePath) {
    return IndexError(EBADMSG, nativePath + " is damaged");
}

IndexError IndexError::changedWhileRead() {
    return IndexError(ESTALE, "The index file changed while it was read; search again");
}

}  // namespace kavro
