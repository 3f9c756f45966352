#pragma once

#include <QString>
#include <cstdint>

namespace kavro {

// The running copy of the General settings, one field per stored value.
struct AppSettings {
    QString Drives = QStringLiteral("C");
    QString DataPath;
    QString FileManager = QStringLiteral("explorer.exe /n,/e,");
    bool UseExplorer = false;
    bool CloseFormAfter = true;
    bool FullSearch = false;
    bool StayInTray = true;
    bool StartInTray = false;
    bool StartSmall = false;
    int32_t PropLeftPos = 225;
    int32_t PropTopPos = 209;
};

}  // namespace kavro
