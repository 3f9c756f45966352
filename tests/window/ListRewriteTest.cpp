// Each change of a stored list (the history, the P and S buttons, a group) reaches the settings
// file in one rewrite: a kill or a power cut at any moment leaves the old list or the new one,
// never a list half shifted, with one folder twice and another lost.
#include <sys/inotify.h>
#include <unistd.h>

#include <QFileInfo>
#include <QLineEdit>
#include <cerrno>
#include <functional>

#include "QuickAccessFixture.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

// prefix01, prefix02, ...: in the result list's sorted order too.
QStringList numbered(const QString& prefix, int count) {
    QStringList out;
    for (int n = 1; n <= count; ++n)
        out << prefix + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    return out;
}

// Counts the times a file is replaced by a new one renamed onto it (the way QSettings rewrites
// it), as the kernel reports them for its folder.
class FileRewrites final {
  public:
    explicit FileRewrites(const QString& file)
        : m_name(QFile::encodeName(QFileInfo(file).fileName())),
          m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
        // The new file's move away from its temporary name is watched too: it lies between two
        // replacements, and the kernel may merge events that follow each other unchanged.
        m_watch = ::inotify_add_watch(m_fd, folder.constData(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~FileRewrites() { ::close(m_fd); }
    bool watching() const { return m_fd >= 0 && m_watch >= 0; }

    // The rewrites since the last call.
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && m_name == event->name) ++count;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

  private:
    QByteArray m_name;
    int m_fd;
    int m_watch = -1;
};

using ListRewrites = QuickAccessTest;

TEST_F(ListRewrites, EachListChangeIsOneRewriteOfTheFile) {
    const QStringList history = numbered(QStringLiteral("C:\\h"), 10);
    setEntries(kSectionHistory, history);
    TformKavro& win = create();
    FileRewrites rewrites(iniPath());
    ASSERT_TRUE(rewrites.watching()) << std::strerror(errno);

    struct Case {
        const char* name;
        std::function<void()> change;
        QString section;
        QStringList stored;  // the section's entries afterwards
    };
    const QStringList listed = numbered(QStringLiteral("C:\\m"), 25);
    const Case cases[] = {
        {"opening a folder from the middle of the history",
         [&] { parts(win).opener().OpenFolder(history[5], false, true); }, kSectionHistory,
         QStringList{history[5]} + history.mid(0, 5) + history.mid(6)},
        {"opening a new folder",
         [&] { parts(win).opener().OpenFolder(QStringLiteral("C:\\new"), false, true); },
         kSectionHistory,
         QStringList{"C:\\new", history[5]} + history.mid(0, 5) + history.mid(6, 3)},
        {"clearing the history", [&] { parts(win).opener().clearHistory(); }, kSectionHistory,
         QStringList(10, QString())},
        {"assigning an S button",
         [&] {
             ui(win).txtSearchString->setText(QStringLiteral("docs"));
             parts(win).sButtons().AssignSbut(2);
         },
         kSectionSbutton, QStringList{"", "docs", ""}},
        {"assigning a P button",
         [&] { parts(win).pButtons().AssignAs(3, QStringLiteral("C:\\p")); },
         kSectionPermanentHistory, QStringList{"", "", "C:\\p", "", ""}},
        {"assigning all listed folders to a group",
         [&] {
             list(listed);
             trigger(ui(win).AssignallinlistboxtoM6);
         },
         kSectionMbutton1, listed},
        {"assigning a shorter list to the same group",
         [&] {
             list(listed.mid(0, 3));
             trigger(ui(win).AssignallinlistboxtoM6);
         },
         kSectionMbutton1, listed.mid(0, 3) + QStringList(17, QString()) + listed.mid(20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rewrites.take();
        c.change();
        EXPECT_EQ(rewrites.take(), 1);
        EXPECT_EQ(entries(c.section, static_cast<int>(c.stored.size())), c.stored);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace kavro::test
