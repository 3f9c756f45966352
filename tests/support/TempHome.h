#pragma once

#include <gtest/gtest.h>

#include <QString>

#include "TempEnv.h"

namespace kavro::test {

// A test fixture whose HOME and XDG folders point into a fresh temporary folder (TempEnv) for
// the test, put back afterwards even when an assertion failed. By default the folders are only
// named, for tests of the code that creates them.
class TempHome : public ::testing::Test {
  protected:
    explicit TempHome(TempEnv::Folders folders = TempEnv::Folders::Named) : m_env(folders) {}

    void setVar(const char* name, const QString& value) { m_env.setVar(name, value); }
    void unsetVar(const char* name) { m_env.unsetVar(name); }
    QString path() const { return m_env.path(); }
    QString path(const QString& relative) const {
        return relative.isEmpty() ? m_env.path() : m_env.path(relative);
    }

    TempEnv m_env;
};

}  // namespace kavro::test

namespace kavro {
using test::TempHome;
}  // namespace kavro
