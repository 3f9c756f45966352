#pragma once

#include <QIcon>

namespace kavro {

// The program's folder-with-magnifier icon at 16, 32 and 48 pixels, for the tray and the windows.
QIcon kavroIcon();

}  // namespace kavro
