// The runtime folder the program provides when XDG_RUNTIME_DIR is not set.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "window/AppInfo.h"

namespace kavro {
namespace {

// Sets or clears variables for the object's lifetime.
class EnvGuard {
  public:
    // The old value is saved before the change, and an unset variable is kept apart from an empty
    // one. Only the pointer to the name is stored, so the name must outlive the guard, as a string
    // literal does.
    void set(const char* name, const std::optional<QByteArray>& value) {
        m_saved.push_back({name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt});
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~EnvGuard() {
        // Goes backwards so that a variable set twice ends at its first saved value. Forwards, the
        // value from between the two calls would win.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->second ? qputenv(it->first, *it->second) : qunsetenv(it->first);
    }

  private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

// Global because a Qt message handler is a plain function pointer and cannot capture anything.
QStringList g_warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Warnings and more serious messages are kept; debug and info output does not count.
    if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << text;
}

TEST(RuntimeDir, MadeOrRepairedOnlyWhenItIsTheUsersOwn) {
    const QByteArray user = ::getpwuid(::geteuid())->pw_name;
    // prepare puts something, or nothing, at the expected place before the call; used says whether
    // the variable must name that place afterwards.
    const struct {
        const char* name;
        std::function<void(const QByteArray& place)> prepare;
        bool used;
    } cases[] = {
        {"made when missing", [](const QByteArray&) {}, true},
        {"an open one of the user's is closed to others",
         [](const QByteArray& p) { ASSERT_EQ(::mkdir(p.constData(), 0755), 0); }, true},
        {"a symbolic link is not followed",
         [](const QByteArray& p) { ASSERT_EQ(::symlink("/tmp", p.constData()), 0); }, false},
        {"a file is not a folder",
         [](const QByteArray& p) {
             QFile f(QString::fromLocal8Bit(p));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         false},
        {"another user's folder is left alone",
         [](const QByteArray& p) {
             // The skip leaves only this lambda, so the loop has to ask for it after prepare. This
             // row is the last one, so ending the test there loses no other case.
             if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
             ASSERT_EQ(::mkdir(p.constData(), 0700), 0);
             ASSERT_EQ(::chown(p.constData(), 65534, 65534), 0);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parent folder for each row, so the place starts out missing. The guard is declared
        // later and therefore restores TMPDIR before this folder is removed.
        QTemporaryDir temp;
        const QByteArray place = QFile::encodeName(temp.path()) + "/runtime-" + user;
        EnvGuard env;
        env.set("TMPDIR", QFile::encodeName(temp.path()));
        env.set("XDG_RUNTIME_DIR", std::nullopt);
        c.prepare(place);
        if (::testing::Test::IsSkipped()) return;

        provideRuntimeDirectory();
        if (!c.used) {
            EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
            continue;
        }
        EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), place);
        struct stat st {};
        // lstat() does not follow a symbolic link, so the check below holds only for a real
        // folder.
        ASSERT_EQ(::lstat(place.constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask includes the set-id and sticky bits. For the row that starts with 0755 this
        // shows that the rights were narrowed.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // Qt takes it as it is, without a word.
        g_warnings.clear();
        // Installed around this single call and put back at once, so other messages are not
        // collected. Qt would warn here about wrong rights or a wrong owner.
        const QtMessageHandler old = qInstallMessageHandler(collect);
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        qInstallMessageHandler(old);
        EXPECT_EQ(QFile::encodeName(runtime), place);
        EXPECT_EQ(g_warnings, QStringList());
    }
}

TEST(RuntimeDir, ASetVariableIsKept) {
    EnvGuard env;
    // The value is compared as text only; it must come through unchanged, without being replaced
    // by a folder under the temporary path.
    env.set("XDG_RUNTIME_DIR", QByteArray("/run/user/elsewhere"));
    provideRuntimeDirectory();
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/run/user/elsewhere"));
}

}  // namespace
}  // namespace kavro
