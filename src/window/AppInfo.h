#pragma once

#include <QString>

namespace kavro {

// The application title: task-bar text, title of the general error report, and (after one blank)
// the main window's caption.
inline const QString kApplicationTitle = QStringLiteral("Kavro v1.3.1");

// Application-wide look shared by the program and the GUI tests: the Fusion style and "MS Sans
// Serif", the designed font of every window, substituted by the system's sans-serif font.
void applyApplicationLook();

}  // namespace kavro
