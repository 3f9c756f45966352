#pragma once

#include <QList>
#include <QString>

namespace kavro {

struct MountPoint {
    QString folder;  // the mount point, escapes undone
    QString fsType;  // e.g. "ext4", "fuse.sshfs"
};

// The mounts of a /proc/self/mountinfo text in the order of its lines. Lines that do not have the
// fields of a mount (garbage, cut short) are skipped.
QList<MountPoint> parseMountInfo(const QString& text);

// A filesystem type that can hold a user's folders (disks, network shares), as opposed to the
// kernel's pseudo filesystems, memory filesystems and image mounts.
bool isUserFilesystem(const QString& fsType);

}  // namespace kavro
