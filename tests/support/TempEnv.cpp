/*
 * Points environment variables at test values and puts the old ones back in the destructor. The
 * constructor, setVar and unsetVar call remember before they change a variable, so m_saved holds
 * its state from before the first change. Objects whose lifetimes overlap must end in reverse
 * order of creation, since the variables are process-wide.
 */
#include "TempEnv.h"

#include <QDir>
#include <QFile>

namespace kavro::test {

TempEnv::TempEnv(Folders folders) : m_path(QFile::decodeName(m_dir.path().c_str())) {
    const std::pair<const char*, QString> vars[] = {{"HOME", home()},
                                                    {"XDG_CONFIG_HOME", configHome()},
                                                    {"XDG_DATA_HOME", dataHome()},
                                                    {"XDG_RUNTIME_DIR", runtimeDir()}};
    for (const auto& [name, value] : vars) {
        setVar(name, value);
        if (folders == Folders::Made) {
            QDir().mkpath(value);
            QFile::setPermissions(value, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
}

TempEnv::~TempEnv() {
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TempEnv::makeDir(const QString& relative) const {
    const QString full = path(relative);
    QDir().mkpath(full);
    return full;
}

void TempEnv::setVar(const char* name, const QString& value) {
    remember(name);
    qputenv(name, QFile::encodeName(value));
}

void TempEnv::unsetVar(const char* name) {
    remember(name);
    qunsetenv(name);
}

void TempEnv::remember(const char* name) {
    // A later change must not replace the saved original with a test value.
    if (m_saved.count(name)) return;
    // nullopt marks a variable that was unset, so the destructor unsets it instead of leaving it
    // empty.
    m_saved[name] =
        qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
}

}  // namespace kavro::test
