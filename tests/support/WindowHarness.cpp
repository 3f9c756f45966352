#include "WindowHarness.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include "settings/SettingsStore.h"

namespace kavro::test {

WindowHarness::WindowHarness() {
    m_driveC = env.makeDir(QStringLiteral("drive-c"));
    m_dataDir = env.makeDir(QStringLiteral("kavro-data")) + QLatin1Char('/');
    drives.set(QLatin1Char('C'), m_driveC);
    windowsDirectory = m_dataDir;
}

WindowHarness::~WindowHarness() { destroyWindow(); }

KavroServices WindowHarness::services() {
    KavroServices s;
    s.boxes = &boxes;
    s.launcher = &launcher;
    s.drives = &drives;
    s.trayBackend = &tray;
    s.iniPath = iniPath();
    s.windowsDirectory = [this] { return windowsDirectory; };
    s.trayAvailable = [this] { return trayAvailable; };
    s.popupMenu = [](QMenu*, QPoint) {};
    s.buildThreads = 2;
    return s;
}

TformKavro& WindowHarness::createWindow() {
    destroyWindow();
    m_window = std::make_unique<TformKavro>(services());
    return *m_window;
}

void WindowHarness::destroyWindow() { m_window.reset(); }

void WindowHarness::setValue(const QString& section, const QString& name, const QString& text) {
    SettingsStore store(iniPath());
    store.WriteString(section, name, text);
}

QString WindowHarness::value(const QString& section, const QString& name) {
    SettingsStore store(iniPath());
    return store.ReadString(section, name, kMissingMarker);
}

// The store keeps "Kavro\Ini\General" in QSettings' top level, which the file shows as
// [General]; the other sections are groups.
QStringList WindowHarness::groups() const {
    QSettings ini(iniPath(), QSettings::IniFormat);
    QStringList g = ini.childGroups();
    if (!ini.childKeys().isEmpty()) g << QStringLiteral("General");
    g.sort();
    return g;
}

QStringList WindowHarness::keys(const QString& group) const {
    QSettings ini(iniPath(), QSettings::IniFormat);
    if (group != QLatin1String("General")) ini.beginGroup(group);
    QStringList k = ini.childKeys();
    k.sort();
    return k;
}

void WindowHarness::makeFolders(const QStringList& relativePaths) {
    for (const QString& p : relativePaths) QDir().mkpath(m_driveC + QLatin1Char('/') + p);
}

void WindowHarness::writeIndex(const std::string& bytes) {
    QFile f(indexPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(bytes.data(), qint64(bytes.size()));
}

}  // namespace kavro::test
