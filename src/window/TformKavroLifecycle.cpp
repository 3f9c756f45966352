// Start-up, settings, close handling and activation of the main window.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <cstdio>

#include "components/ScreenPlace.h"
#include "platform/DataFolder.h"
#include "prop/TformProp.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsStore.h"
#include "window/AppInfo.h"
#include "window/DesktopActivation.h"
#include "window/FolderOpener.h"
#include "window/HistoryMenus.h"
#include "window/IndexRunner.h"
#include "window/MGroups.h"
#include "window/PButtons.h"
#include "window/SButtons.h"
#include "window/SearchPanel.h"
#include "window/TformKavro.h"
#include "window/TrayBinding.h"

namespace kavro {

namespace {

// A window waiting for the user comes back also when it was minimised on its own.
// A window waiting for the user, brought back from the task bar if need be and given the focus
// with what the desktop granted.
void bringForward(QWidget& window) {
    if (window.isMinimized()) window.showNormal();
    DesktopActivation::activate(window);
}

}  // namespace

void TformKavro::FormCreate() {
    FormCreated = false;
    ExitRequested = false;
    // A store error stops the reading below part-way; the index must then still live in the
    // data folder, not in whatever the current directory is.
    appSettings.DataPath =
        defaultDataPath(m_services.windowsDirectory ? m_services.windowsDirectory() : QString());
    {
        SettingsStore store(iniPath());
        WindowLook look{pos().x(), pos().y(), font().family(), font().pointSize()};
        // Position and font apply as far as they were read, also when a later value fails.
        const auto apply = qScopeGuard([this, &look] {
            move(look.LeftPos, look.TopPos);
            QFont mainFont = font();
            mainFont.setFamily(look.FontName);
            mainFont.setPointSize(look.FontSize);
            setFont(mainFont);
        });
        loadGeneral(store, appSettings, look);
    }
    LoadSettings();
    m_pButtons->UpdatePkeys();
    m_opener->tellHistory();
    setWindowTitle(QLatin1Char(' ') + kApplicationTitle);
    m_tray->setToolTip(windowTitle());
    m_searchPanel->fullSearchBox().setChecked(appSettings.FullSearch);
    setOuterSize(appSettings.StartSmall ? SmallWidth : LargeWidth, CompactHeight);
    keepOnScreen(*this);  // at its start size, so that all of it fits where it is moved to
    m_searchPanel->list().clear();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &TformKavro::applicationStateChanged, Qt::UniqueConnection);
    FormCreated = true;
}

void TformKavro::LoadSettings() {
    SettingsStore store(iniPath());
    const bool firstStart = !store.hasSection(kSectionGeneral);

    // Slot by slot, so that a store error part-way leaves every list at its full length.
    m_pButtons->load(store);
    m_opener->loadHistory(store);
    m_sButtons->load(store);
    m_mGroups->load(store);

    if (firstStart) writeFirstStartDefaults(store, appSettings);
    // Said once, where a user who looks for the stored window positions finds it.
    if (firstStart && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        std::fputs(
            "Kavro: on Wayland the desktop places the windows; their positions are not "
            "restored\n",
            stderr);
}

void TformKavro::TryClosingApp() { close(); }

void TformKavro::writePositions() {
    // Wayland tells a client nothing of where its windows stand (they read as the frame's
    // offset); the positions last stored where the desktop does tell are kept.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    try {
        SettingsStore store(iniPath());
        writeExitPositions(store, pos().x(), pos().y(), appSettings);
    } catch (const StoreError& e) {
        // At a logout or a kill nobody answers a message box, and one would stop the end.
        if (!m_endFromOutside) throw;
        qWarning("Kavro: the window positions were not stored: %s", e.what());
    }
}

void TformKavro::AppActivate() {
    // Once the program is ending (an exit from inside a dialog, say), nothing brings it back.
    if (m_ended) return;
    if (PropFromTray) {
        if (m_prop) bringForward(*m_prop);
        return;
    }
    // A box that came up while the window sat in the tray is what waits for the user: it alone
    // comes forward, and the window follows once the box is answered.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this && isHidden()) {
        bringForward(*modal);
        return;
    }
    const bool wasHidden = isHidden();
    showRestored();
    m_tray->setIconShown(false);
    DesktopActivation::activate(*this, wasHidden);
    m_searchPanel->enterSearchAnew();
    // An open dialog or message box stays in front of the window and keeps the input: the window
    // accepts none while it is open, and a window manager that does not keep dialogs above their
    // window would otherwise bury it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this)
        bringForward(*modal);
}

void TformKavro::showRestored() {
    // A window manager takes the state of a window that is mapped again from its WM_HINTS, and
    // Qt rewrites those hints only when it changes the state itself: a window that was minimised
    // and then restored from outside (the task bar) would come back from the tray iconic. Passing
    // a hidden window through the minimised state makes the restore below rewrite them as normal.
    if (isHidden()) setWindowState(windowState() | Qt::WindowMinimized);
    if (isMinimized() || isHidden()) showNormal();
}

void TformKavro::applicationStateChanged(Qt::ApplicationState state) {
    // A context menu opened on the inactive window activates the program itself; raising the
    // window then would put it above the menu that is just opening.
    if (state == Qt::ApplicationActive && !QApplication::activePopupWidget() &&
        m_tray->activateAllowed())
        guarded([this] { AppActivate(); });
}

void TformKavro::FormClick() { AppActivate(); }

void TformKavro::FormDblClick() {
    if (outerHeight() == ExpandedHeight) return;
    setOuterSize(outerWidth() == LargeWidth ? SmallWidth : LargeWidth, outerHeight());
}

void TformKavro::Timer2Timer() {
    Timer2->stop();
    if (appSettings.StartInTray) TryClosingApp();
}

void TformKavro::butAboutClick() {
    static_cast<QDialog*>(m_about)->exec();
    AppActivate();
}

void TformKavro::butPropClick() {
    if (!m_prop) return;
    m_prop->exec();
    AppActivate();
}

void TformKavro::Properties1Click() {
    if (!m_prop) return;
    // The tray menu stays reachable while the dialog is up; choosing it again finds the dialog.
    if (m_prop->isVisible()) {
        AppActivate();
        return;
    }
    PropFromTray = true;
    // An application-modal dialog would block every other window of the program, among them the
    // tray icon's own window on an XEmbed tray, and the icon must still bring the dialog to the
    // front and open the tray menu. Opened from the tray it blocks only its own window's chain;
    // the main window stays hidden meanwhile, as every activation only raises the dialog.
    const Qt::WindowModality modality = m_prop->windowModality();
    m_prop->setWindowModality(Qt::WindowModal);
    butPropClick();
    m_prop->setWindowModality(modality);
}

void TformKavro::requestExit() {
    ExitRequested = true;
    TryClosingApp();
}

void TformKavro::endFromOutside() {
    if (m_ended) return;
    m_endFromOutside = true;
    guarded([this] { requestExit(); });
    if (!m_ended) QTimer::singleShot(100, this, &TformKavro::endFromOutside);
}

void TformKavro::butCloseClick() { requestExit(); }

void TformKavro::Exit1Click() { requestExit(); }

}  // namespace kavro
