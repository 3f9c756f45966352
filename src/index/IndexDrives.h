#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "FileIdentity.h"
#include "IndexView.h"

namespace kavro {

// The letter-to-folder table an index was built from. A build keeps it beside the index (the
// index's path + ".drives", with the index's permissions), so that every reader turns the index's
// records into the folders they were read from, whatever the drive table or a --drive option of
// a later run says. The file is text:
//
//   KAVRODRIVES 1
//   index DEVICE INODE SIZE SECONDS NANOSECONDS     the index it was written for (its identity:
//                                                   device, inode, size, modification time)
//   C=/home/me/proj                                 one line per drive letter the index holds
//
// A folder is written as its bytes, with '%', the control bytes and DEL as %XX (two hex digits).
// A table written for another index (another inode or size) is not used: the index was replaced
// or changed since.
class IndexDrives final {
  public:
    using Folders = std::map<char, std::string>;  // upper-case letter -> native absolute folder

    IndexDrives() = default;
    explicit IndexDrives(Folders folders) : m_folders(std::move(folders)) {}

    static std::string fileOf(const std::string& indexPath);
    // The file's bytes for the index of this identity. Relative folders are made absolute
    // against the current folder.
    static std::string bytes(const FileIdentity& index, const Folders& folders);
    // The table beside the index at indexPath, whose file has the identity given; none when there
    // is no table (an index of an older build, whose folders are the drive table's). Throws
    // IndexError, with a sentence that names the file, when it exists but cannot be read, is
    // damaged or was written for another index.
    static std::optional<IndexDrives> read(const std::string& indexPath, const FileIdentity& index);

    const Folders& folders() const { return m_folders; }
    // Letters are matched without regard to case.
    const std::string* folderOf(char letter) const;

    // The native path of the folder recorded at pos: its drive's folder, then one name per
    // record of its chain below the root, '/' between them (a backslash in a name is part of the
    // name). None when the chain does not reach a drive root whose letter has a folder here.
    std::optional<std::string> nativePath(const IndexView& index, std::size_t pos) const;

  private:
    Folders m_folders;
};

// Writes the table of the temporary index open as indexFd (its identity and permissions) to fd.
// Throws IndexError when it cannot be written.
void writeIndexDrives(int fd, int indexFd, const IndexDrives::Folders& folders);

}  // namespace kavro
