#include "TempEnv.h"

#include <QDir>
#include <QFile>

namespace kavro::test {

TempEnv::TempEnv() {
    const std::pair<const char*, QString> vars[] = {{"HOME", home()},
                                                    {"XDG_CONFIG_HOME", configHome()},
                                                    {"XDG_DATA_HOME", dataHome()},
                                                    {"XDG_RUNTIME_DIR", runtimeDir()}};
    for (const auto& [name, value] : vars) {
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                        : std::nullopt;
        QDir().mkpath(value);
        qputenv(name, QFile::encodeName(value));
    }
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    const QString full = path() + QLatin1Char('/') + relative;
    QDir().mkpath(full);
    return full;
}

}  // namespace kavro::test
