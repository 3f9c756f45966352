#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>

namespace kavro::test {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR into a fresh temporary folder
// for the object's lifetime and puts the old values back afterwards, so no test touches the
// user's files. Create one per test (in the fixture), before anything reads those paths.
class TempEnv final {
  public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    QString path() const { return m_dir.path(); }
    QString home() const { return path() + QStringLiteral("/home"); }
    QString configHome() const { return path() + QStringLiteral("/config"); }
    QString dataHome() const { return path() + QStringLiteral("/data"); }
    QString runtimeDir() const { return path() + QStringLiteral("/runtime"); }
    // Creates a folder (and its parents) below path(); returns its full path.
    QString makeDir(const QString& relative) const;

  private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

}  // namespace kavro::test
