#pragma once

#include <QString>

#include "KavroVersion.h"

namespace kavro {

// The application title: task-bar text, title of the general error report, and (after one blank)
// the main window's caption.
inline const QString kApplicationTitle = QStringLiteral("Kavro v" KAVRO_VERSION);

// The face that stands in for "MS Sans Serif", the designed font of every window: it has the
// metrics of Arial, so every caption fits its control, and the Debian package that brings it.
// packaging/CMakeLists.txt reads the package name from this line for the package's Depends.
inline constexpr char kCaptionFace[] = "Liberation Sans";
inline constexpr char kCaptionFacePackage[] = "fonts-liberation2";

// Application-wide look shared by the program and the GUI tests: the Fusion style and "MS Sans
// Serif" substituted by kCaptionFace or, where that is not installed, the closest face there is.
// When it had to fall back, says once on standard error which face the windows are drawn with.
void applyApplicationLook();

// The family "MS Sans Serif" is drawn with after applyApplicationLook().
QString captionFaceInUse();

// Called before the QApplication is made. Without XDG_RUNTIME_DIR (ssh, su, a chroot) Qt falls
// back to <temp>/runtime-<user> and warns about it at every start; this makes that folder
// (mode 0700, owned by the user) and sets XDG_RUNTIME_DIR to it so the start stays quiet. A
// folder there that is not the user's own stays untouched and XDG_RUNTIME_DIR unset.
void provideRuntimeDirectory();

}  // namespace kavro
