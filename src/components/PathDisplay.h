#pragma once

#include <QString>

namespace kavro {

// The text that shows a path to the user: the folders always read left to right, from the drive
// to the last folder, whatever script their names are in and whatever direction the surrounding
// text has. Each folder name is isolated in its own direction, the whole path in a left-to-right
// isolate. Only for showing: what is opened, stored or compared is the path itself.
QString displayPath(const QString& path);

}  // namespace kavro
