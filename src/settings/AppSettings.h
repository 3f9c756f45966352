#pragma once

#include <QString>
#include <cstdint>

#include "settings/GeneralSettings.h"

namespace kavro {

// The running copy of the General settings, one field per stored value, named after it; each
// starts at its value's default. DataPath has no constant default: it is the default data
// folder, set at start-up.
struct AppSettings {
    QString Drives = General::Drives.defaultValue();
    QString DataPath;
    QString FileManager = General::FileManager.defaultValue();
    bool UseExplorer = General::UseExplorer.def;
    bool CloseFormAfter = General::CloseFormAfter.def;
    bool FullSearch = General::FullSearch.def;
    bool StayInTray = General::StayInTray.def;
    bool StartInTray = General::StartInTray.def;
    bool StartSmall = General::StartSmall.def;
    int32_t PropLeftPos = General::PropLeftPos.def;
    int32_t PropTopPos = General::PropTopPos.def;
};

}  // namespace kavro
