#pragma once

#include <QByteArray>
#include <functional>
#include <string>
#include <string_view>

#include "drives/NativePath.h"

namespace kavro {

class DriveTable;

// The drive table and Unicode's case folding in the forms the Qt-free rules (drives/) take.
// folderOf holds a reference to table.
drives::FolderOf folderOf(const DriveTable& table);
std::string foldedName(std::string_view name);

// Test seam: observer is called with every folder that NativePath reads to match names without
// regard to case (empty: none). Production leaves it unset.
void setNativePathFolderReadObserver(std::function<void(const QByteArray&)> observer);

}  // namespace kavro
