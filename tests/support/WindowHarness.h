#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "FakeMessageBoxes.h"
#include "FakeTrayBackend.h"
#include "QtPrinters.h"
#include "RecordingLauncher.h"
#include "TempEnv.h"
#include "platform/DriveTable.h"
#include "window/TformKavro.h"

namespace kavro::test {

// Everything a main window needs in a test: a temporary environment, drive C mapped to the
// folder driveC() inside it, scripted message boxes, a recording launcher, a fake tray, and a
// settings file of its own. The data folder (the "Windows directory") is dataDir(), outside
// drive C, so the index never lists itself.
class WindowHarness {
  public:
    WindowHarness();
    virtual ~WindowHarness();

    KavroServices services();
    // Creates the window (which reads the settings as it is created). One window at a time.
    TformKavro& createWindow();
    TformKavro& window() { return *m_window; }
    void destroyWindow();

    QString iniPath() const { return env.configHome() + QStringLiteral("/Kavro/Kavro.ini"); }
    QString driveC() const { return m_driveC; }
    QString dataDir() const { return m_dataDir; }  // native, ends with "/"
    QString indexPath() const { return m_dataDir + QStringLiteral("Kavro.dat"); }

    // Settings file access through the store.
    void setValue(const QString& section, const QString& name, const QString& text);
    QString value(const QString& section, const QString& name);  // "ErRoR" when missing
    // Groups and keys of the settings file as written ("General", "Permanent History", ...).
    QStringList groups() const;
    QStringList keys(const QString& group) const;

    // Creates folders below drive C ("Work/Temp" creates Work and Work/Temp).
    void makeFolders(const QStringList& relativePaths);
    // Writes these bytes as the index file (records made with appendRecord).
    void writeIndex(const std::string& bytes);

    TempEnv env;
    DriveTable drives;
    FakeMessageBoxes boxes;
    RecordingLauncher launcher;
    FakeTrayBackend tray;
    QString windowsDirectory;   // what the window is told the Windows directory is
    bool trayAvailable = true;  // whether the desktop can show the tray icon

  private:
    QString m_driveC;
    QString m_dataDir;
    std::unique_ptr<TformKavro> m_window;
};

}  // namespace kavro::test
