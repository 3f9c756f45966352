// Placeholder bodies until the quick-access operations exist.
#include "window/TformKavro.h"

namespace kavro {

// Several of these members, setupQuickAccess, UpdatePkeys and ClearM among them, have full bodies
// in the other quickaccess sources. A program can link only one set, since a second definition
// breaks the one-definition rule. With this empty body no MenuCommands object is created, so
// MenuCommands::of would find none.
void TformKavro::setupQuickAccess() {}
void TformKavro::UpdateHistory() {}
void TformKavro::UpdatePkeys() {}
void TformKavro::Button6Click() {}
void TformKavro::Button7Click() {}
void TformKavro::popupClick(int) {}
void TformKavro::ppopupClick(int) {}
void TformKavro::butClearHistoryClick() {}
void TformKavro::chkFullSearchClick() {}
void TformKavro::AssignAs(int, const QString&) {}
void TformKavro::AssignasPClick(int) {}
void TformKavro::ClearP(int) {}
void TformKavro::butPClick(int) {}
void TformKavro::PopupMenu7Popup() {}
void TformKavro::AssignSbut(int) {}
void TformKavro::SearchClick(QObject*, int) {}
void TformKavro::AddToMbutton(int) {}
void TformKavro::OpenFoldersM(int) {}
void TformKavro::AssignAllToM(int) {}
void TformKavro::ShowFoldersM(int) {}
void TformKavro::ClearM(int) {}
void TformKavro::PopupMenu3Popup() {}
void TformKavro::PopupMenu6Popup() {}
void TformKavro::setupTray() {}
void TformKavro::TrayIcon1Click() {}
void TformKavro::TrayIcon1RightClick(int, int) {}
void TformKavro::Open1Click() {}

}  // namespace kavro
