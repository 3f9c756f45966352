#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

#include "TempDir.h"

namespace kavro::test {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR into a fresh temporary folder
// for the object's lifetime and puts the old values back afterwards, so no test touches the
// user's files. Create one per test (in the fixture), before anything reads those paths. The
// folder goes with everything in it, names that are not UTF-8 included.
class TempEnv final {
  public:
    // Made: the four folders exist, private to the user (0700), as on a desktop. Named: the
    // variables name them but nothing is created, for tests of the code that creates them.
    enum class Folders { Made, Named };

    explicit TempEnv(Folders folders = Folders::Made);
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    QString path() const { return m_path; }
    // A path below path() (not created).
    QString path(const QString& relative) const { return m_path + QLatin1Char('/') + relative; }
    QString home() const { return path(QStringLiteral("home")); }
    QString configHome() const { return path(QStringLiteral("config")); }
    QString dataHome() const { return path(QStringLiteral("data")); }
    QString runtimeDir() const { return path(QStringLiteral("runtime")); }
    // Creates a folder (and its parents) below path(); returns its full path.
    QString makeDir(const QString& relative) const;

    // Sets or removes another variable for the object's lifetime.
    void setVar(const char* name, const QString& value);
    void unsetVar(const char* name);

  private:
    void remember(const char* name);

    TempDir m_dir;
    QString m_path;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

}  // namespace kavro::test
