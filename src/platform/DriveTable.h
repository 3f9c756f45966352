#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <optional>
#include <string>

#include "drives/DriveLetters.h"

namespace kavro {

struct DriveEntry {
    QChar letter;    // upper case, C to Z
    QString folder;  // native absolute folder
};

// Maps drive letters onto folders (drives::Folders, whose rules it follows). Kept in drives.ini
// beside the settings ([Drives], C=/); when missing it is written from the mounted filesystems: C
// is the root filesystem, D, E, ... the other user filesystems in mount order; A and B are never
// assigned, a letter is never moved.
class DriveTable final {
  public:
    DriveTable() = default;

    // Save writes what changed; ReadOnly gives the same table and leaves the disk as it is.
    enum class Saving { Save, ReadOnly };

    // Reads the table, creating it or adding newly seen mounts as needed. A drives.ini that
    // cannot be read or is not a regular file throws std::runtime_error naming it
    // (settingsFileProblem).
    static DriveTable load(Saving saving = Saving::Save);
    static DriveTable load(const QString& iniPath, const QString& mountInfoPath,
                           Saving saving = Saving::Save);
    // $XDG_CONFIG_HOME/Kavro/drives.ini; empty without a settings base folder (baseFolder).
    static QString defaultIniPath();
    // A sentence for the user when the file at iniPath exists but cannot be read (no permission,
    // a folder or a pipe in its place); empty when it can be read or does not exist. load()
    // would then give the table of a fresh machine, whose folders are not the user's.
    static QString readProblem(const QString& iniPath);

    // The table that a fresh machine with this /proc/self/mountinfo text gets.
    static DriveTable fromMountInfo(const QString& mountInfoText);
    // Adds the mounts of mountInfoText that have no letter yet; returns true when it changed.
    bool mergeMountInfo(const QString& mountInfoText);

    void set(QChar letter, const QString& folder);
    std::optional<QString> folderFor(QChar letter) const;  // letter matched without case
    // In the table and its folder can be opened.
    bool driveExists(QChar letter) const;
    // The folder a build of the window walks for letter, in native bytes: none when the drive
    // is not there (driveExists) or has no folder.
    std::optional<std::string> buildFolder(char letter) const;
    QList<DriveEntry> entries() const;                            // sorted by letter
    const drives::Folders& folders() const { return m_folders; }  // as folder-name bytes

    void save(const QString& iniPath) const;

  private:
    drives::Folders m_folders;
};

// C:\Data\Letters -> <folder of C>/Data/Letters; a native absolute path passes unchanged.
// nullopt when the letter has no folder.
std::optional<QString> NativePath(const QString& path, const DriveTable& drives);

// A native absolute path in drive form when it lies under a mapped folder (the longest match).
QString toDrivePath(const QString& nativePath, const DriveTable& drives);

}  // namespace kavro
