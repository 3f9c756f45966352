/*
 * Answers the Properties dialog's requests by passing each one on to the main window or to a part
 * reached through it, such as the message boxes, the index runner or the tray. It keeps no copy of
 * settings or fonts, so the dialog reads and changes the window's own state.
 */
#include "window/MainPropHost.h"

#include "components/MessageBoxes.h"
#include "window/IndexRunner.h"
#include "window/TformKavro.h"
#include "window/TrayBinding.h"

namespace kavro {

AppSettings& MainPropHost::appSettings() { return m_form.settings(); }

QString MainPropHost::iniPath() const { return m_form.iniPath(); }

MessageBoxes& MainPropHost::boxes() { return m_form.boxes(); }

void MainPropHost::restoreMainWindow() {
    // The window may be hidden in the tray or minimised; the build's status box must be seen.
    m_form.showRestored();
    // Comes after showRestored, because raising and activating have no useful effect on a window
    // that is still hidden.
    m_form.raise();
    m_form.activateWindow();
    m_form.tray().setIconShown(false);
}

QRect MainPropHost::statusBoxArea() const { return m_form.indexRunner().statusBoxArea(); }

void MainPropHost::rebuildIndex() { m_form.indexRunner().RebuildIndex(); }

void MainPropHost::exitProgram() { m_form.requestExit(); }

void MainPropHost::clearPropFromTray() { m_form.clearPropFromTray(); }

QFont MainPropHost::mainFont() const { return m_form.font(); }

void MainPropHost::setMainFont(const QFont& font) { m_form.setFont(font); }

QFont MainPropHost::chooseFont(const QFont& current, QWidget* parent) {
    return TformProp::showFontDialog(current, parent);
}

}  // namespace kavro
