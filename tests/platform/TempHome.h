#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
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
        removeTree(AT_FDCWD, QFile::encodeName(m_dir.path()).constData());
        for (const auto& [name, value] : m_saved) {
            if (value.isNull()) {
                qunsetenv(name.constData());
            } else {
                qputenv(name.constData(), value);
            }
        }
    }
    void setVar(const char* name, const QString& value) {
        remember(name);
        qputenv(name, value.toUtf8());
    }
    void unsetVar(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    QString path(const QString& relative = {}) const {
        return relative.isEmpty() ? m_dir.path() : m_dir.path() + QLatin1Char('/') + relative;
    }

  private:
    void remember(const char* name) {
        if (m_saved.find(name) == m_saved.end()) {
            m_saved[name] = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
        }
    }

    // Qt can neither name files whose names are not UTF-8 nor reach below PATH_MAX, so the tree
    // is removed by its bytes, relative to each folder's descriptor.
    static void removeTree(int parentFd, const char* name) {
        if (unlinkat(parentFd, name, 0) == 0 || errno != EISDIR) return;
        const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            DIR* dir = fdopendir(fd);
            if (dir == nullptr) {
                close(fd);
            } else {
                while (const dirent* entry = readdir(dir)) {
                    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
                        removeTree(dirfd(dir), entry->d_name);
                    }
                }
                closedir(dir);
            }
        }
        unlinkat(parentFd, name, AT_REMOVEDIR);
    }

    QTemporaryDir m_dir;
    std::map<QByteArray, QByteArray> m_saved;
};

}  // namespace kavro
