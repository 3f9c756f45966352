#pragma once

#include <QString>

namespace kavro {

class DriveTable;

// The folder that stands for the Windows directory: $XDG_DATA_HOME/Kavro (~/.local/share/Kavro),
// created when needed, in drive form when it lies on a mapped drive, ending in a separator
// ("\" in drive form, "/" in native form). Empty when it cannot be created.
QString windowsDirectory(const DriveTable& drives);

}  // namespace kavro
