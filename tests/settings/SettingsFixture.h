#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "TempHome.h"
#include "settings/SettingsStore.h"

namespace kavro::test {

// A fresh set of per-user folders for each test, put back afterwards, so no test sees the user's
// settings or another test's file.
class SettingsFixture : public TempHome {
  protected:
    SettingsFixture() : TempHome(TempEnv::Folders::Made) {}

    QString iniPath() const { return SettingsStore::defaultIniPath(); }

    QByteArray fileBytes() const {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeFile(const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(iniPath()).path());
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
};

}  // namespace kavro::test
