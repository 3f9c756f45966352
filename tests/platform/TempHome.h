#pragma once

#include <ftw.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

namespace kavro {

// Points HOME and the XDG folders into a fresh temporary folder for the test, and puts the
// previous values back afterwards even when an assertion failed.
class TempHome : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        setVar("HOME", m_dir.path() + QStringLiteral("/home"));
        setVar("XDG_CONFIG_HOME", m_dir.path() + QStringLiteral("/config"));
        setVar("XDG_DATA_HOME", m_dir.path() + QStringLiteral("/data"));
        setVar("XDG_RUNTIME_DIR", m_dir.path() + QStringLiteral("/runtime"));
    }
    void TearDown() override {
        // Qt cannot name files whose names are not UTF-8, so the tree goes by its bytes.
        nftw(
            QFile::encodeName(m_dir.path()).constData(),
            [](const char* file, const struct stat*, int, struct FTW*) { return ::remove(file); },
            32, FTW_DEPTH | FTW_PHYS);
        for (const auto& [name, value] : m_saved) {
            if (value.isNull()) {
                qunsetenv(name.constData());
            } else {
                qputenv(name.constData(), value);
            }
        }
    }
    void setVar(const char* name, const QString& value) {
        if (m_saved.find(name) == m_saved.end()) {
            m_saved[name] = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
        }
        qputenv(name, value.toUtf8());
    }
    QString path(const QString& relative = {}) const {
        return relative.isEmpty() ? m_dir.path() : m_dir.path() + QLatin1Char('/') + relative;
    }

  private:
    QTemporaryDir m_dir;
    std::map<QByteArray, QByteArray> m_saved;
};

}  // namespace kavro
