#include "window/MainPropHost.h"

#include <QGroupBox>

#include "components/TTrayIcon.h"
#include "window/MessageBoxes.h"
#include "window/TformKavro.h"

namespace kavro {

AppSettings& MainPropHost::appSettings() { return m_form.appSettings; }

QString MainPropHost::iniPath() const { return m_form.iniPath(); }

MessageBoxes& MainPropHost::boxes() { return m_form.boxes(); }

void MainPropHost::restoreMainWindow() {
    // The window may be hidden in the tray or minimised; the build's status box must be seen.
    m_form.showRestored();
    m_form.raise();
    m_form.activateWindow();
    if (m_form.TrayIcon1) m_form.TrayIcon1->setActive(false);
}

QRect MainPropHost::statusBoxArea() const {
    const QWidget* box = m_form.GroupBox1;
    return QRect(box->mapToGlobal(QPoint(0, 0)), box->size());
}

void MainPropHost::rebuildIndex() { m_form.RebuildIndex(); }

void MainPropHost::exitProgram() {
    m_form.ExitRequested = true;
    m_form.TryClosingApp();
}

void MainPropHost::clearPropFromTray() { m_form.PropFromTray = false; }

QFont MainPropHost::mainFont() const { return m_form.font(); }

void MainPropHost::setMainFont(const QFont& font) { m_form.setFont(font); }

QFont MainPropHost::chooseFont(const QFont& current, QWidget* parent) {
    return TformProp::showFontDialog(current, parent);
}

}  // namespace kavro
