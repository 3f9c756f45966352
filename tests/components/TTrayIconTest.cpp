/*
 * Checks how TTrayIcon turns property changes into backend calls and backend mouse actions into
 * events, without needing a desktop tray. The fixture gives each test a new component wired to a
 * FakeTrayBackend, which records the calls it receives in order and lets the test play the host.
 * Tests change the component, then compare the recorded calls or the event list; where a send is
 * deferred, they must run the event loop before looking. The last test leaves the fixture aside
 * and asks QtTrayBackend how it reads its mode from the environment.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <memory>

#include "FakeTrayBackend.h"
#include "components/QtTrayBackend.h"
#include "components/TTrayIcon.h"

namespace kavro {
namespace {

using test::FakeTrayBackend;
using Op = FakeTrayBackend::Op;

// Each call makes a new pixmap and so a new cache key, while copies of one icon share theirs.
// Comparing cacheKey() therefore shows that the backend got this very icon, not one that merely
// looks alike.
QIcon colouredIcon(Qt::GlobalColor c) {
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

class TTrayIconTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backend.hostShowsMenu = false;  // a host that leaves the menu to the program
        tray = std::make_unique<TTrayIcon>(&backend, nullptr);
    }
    // Members die in reverse order, so events would go before tray. Resetting here destroys the
    // component while the list its handlers append to still exists.
    void TearDown() override { tray.reset(); }

    // Records the component's events in the order they arrive.
    void recordEvents() {
        tray->setOnClick([this](TTrayIcon* s) {
            EXPECT_EQ(s, tray.get());
            events << "click";
        });
        tray->setOnDblClick([this](TTrayIcon* s) {
            EXPECT_EQ(s, tray.get());
            events << "dblclick";
        });
        tray->setOnRightClick(
            [this](TTrayIcon* s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                EXPECT_EQ(s, tray.get());
                EXPECT_EQ(b, Qt::RightButton);
                EXPECT_EQ(m, Qt::NoModifier);
                // The position goes into the text, so one list comparison checks order and
                // coordinates together.
                events << QStringLiteral("right %1,%2").arg(x).arg(y);
            });
    }

    // Declared before tray, which holds a pointer to it, so that it is built first and destroyed
    // last.
    FakeTrayBackend backend;
    std::unique_ptr<TTrayIcon> tray;
    QStringList events;
};

TEST_F(TTrayIconTest, AddsOnceAndDeletesOnce) {
    tray->setToolTip(QStringLiteral("Kavro"));
    tray->setActive(false);
    EXPECT_TRUE(backend.calls.isEmpty()) << "deactivating an inactive icon sends nothing";

    tray->setActive(true);
    tray->setActive(true);
    EXPECT_TRUE(tray->Active());
    EXPECT_EQ(backend.count(Op::Add), 1);

    tray->setActive(false);
    tray->setActive(false);
    EXPECT_FALSE(tray->Active());
    EXPECT_EQ(backend.count(Op::Remove), 1);
    // The total covers every kind of call: one Add and one Remove, so the repeated setActive calls
    // sent nothing at all.
    EXPECT_EQ(backend.calls.size(), 2);
    EXPECT_FALSE(backend.shown);
}

TEST_F(TTrayIconTest, ChangesWhileInactiveWaitForTheNextActivation) {
    const QIcon red = colouredIcon(Qt::red);
    tray->setIcon(red);
    tray->setToolTip(QStringLiteral("Kavro v1.3.1"));
    EXPECT_TRUE(backend.calls.isEmpty());

    tray->setActive(true);
    // One Add carries both the icon and the tooltip; no Modify follows for values set beforehand.
    ASSERT_EQ(backend.calls.size(), 1);
    EXPECT_EQ(backend.calls[0].op, Op::Add);
    EXPECT_EQ(backend.calls[0].toolTip, QStringLiteral("Kavro v1.3.1"));
    EXPECT_EQ(backend.calls[0].icon.cacheKey(), red.cacheKey());
}

TEST_F(TTrayIconTest, ChangesWhileActiveAreSentAtOnce) {
    tray->setToolTip(QStringLiteral("a"));
    tray->setActive(true);
    // Drops the Add, so the indexes below count from the first change.
    backend.calls.clear();

    const QIcon blue = colouredIcon(Qt::blue);
    tray->setIcon(blue);
    tray->setIcon(tray->Icon());  // the component's own image: nothing to send
    tray->setToolTip(QStringLiteral("b"));
    // Three of the four lines above are setters, but only two send: the blue icon and the tooltip
    // "b".
    ASSERT_EQ(backend.calls.size(), 2);
    EXPECT_EQ(backend.calls[0].op, Op::Modify);
    EXPECT_EQ(backend.calls[0].icon.cacheKey(), blue.cacheKey());
    EXPECT_EQ(backend.calls[1].op, Op::Modify);
    EXPECT_EQ(backend.calls[1].toolTip, QStringLiteral("b"));
    // A Modify carries the whole state, so a tooltip change repeats the current icon.
    EXPECT_EQ(backend.calls[1].icon.cacheKey(), blue.cacheKey());
}

TEST_F(TTrayIconTest, ToolTipIsCutTo62Characters) {
    // The limit counts UTF-16 units. After 61 letters this pair would fill units 62 and 63, so it
    // is dropped whole and 61 units remain; after 60 letters it fills 61 and 62 and is kept, and
    // only "bc" goes.
    const QString pile = QString::fromUtf8("\xF0\x9F\x93\x81");  // one character, two UTF-16 units
    const struct {
        const char* name;
        QString given;
        QString kept;
    } cases[] = {
        {"empty", QString(), QString()},
        {"62 kept whole", QString(62, QChar('x')), QString(62, QChar('x'))},
        {"63 cut", QString(63, QChar('y')), QString(62, QChar('y'))},
        {"200 cut", QString(200, QChar('z')), QString(62, QChar('z'))},
        {"pair across the cut stays whole", QString(61, QChar('a')) + pile + QStringLiteral("b"),
         QString(61, QChar('a'))},
        {"pair before the cut kept", QString(60, QChar('a')) + pile + QStringLiteral("bc"),
         QString(60, QChar('a')) + pile},
    };
    // Active, so that changes reach the backend at once. The Add also gives calls.last() an entry
    // to read in the empty case, where the tooltip doesn't change.
    tray->setActive(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tray->setToolTip(c.given);
        EXPECT_EQ(tray->ToolTip(), c.kept);
        EXPECT_EQ(backend.calls.last().toolTip, c.kept);
    }
}

TEST_F(TTrayIconTest, EmptyToolTipAtActivationIsSentAgainFromTheEventLoop) {
    tray->setActive(true);
    tray->setToolTip(QStringLiteral("Kavro v1.3.1"));  // same event, right after activation
    ASSERT_EQ(backend.calls.size(), 2);
    EXPECT_EQ(backend.calls[0].op, Op::Add);
    EXPECT_EQ(backend.calls[0].toolTip, QString());

    // The third call comes only from this pass of the loop, and repeats a tooltip that the second
    // call already sent.
    QCoreApplication::processEvents();
    ASSERT_EQ(backend.calls.size(), 3);
    EXPECT_EQ(backend.calls[2].op, Op::Modify);
    EXPECT_EQ(backend.calls[2].toolTip, QStringLiteral("Kavro v1.3.1"));
    EXPECT_EQ(backend.toolTip, QStringLiteral("Kavro v1.3.1"));
}

TEST_F(TTrayIconTest, DeferredToolTipFollowsStateAtDelivery) {
    {
        SCOPED_TRACE("a tooltip at activation needs no second send");
        tray->setToolTip(QStringLiteral("t"));
        tray->setActive(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(backend.calls.size(), 1);
        tray->setActive(false);
        // The next blocks need an activation with an empty tooltip, since that is what queues the
        // second send. With "t" left in place they would pass without testing anything.
        tray->setToolTip(QString());
        backend.calls.clear();
    }
    {
        SCOPED_TRACE("deactivated before the loop ran: nothing after the delete");
        tray->setActive(true);
        tray->setActive(false);
        QCoreApplication::processEvents();
        ASSERT_EQ(backend.calls.size(), 2);
        EXPECT_EQ(backend.calls.last().op, Op::Remove);
        backend.calls.clear();
    }
    {
        SCOPED_TRACE("destroyed before the loop ran: no call into a dead component");
        tray->setActive(true);
        tray.reset();
        QCoreApplication::processEvents();
        ASSERT_EQ(backend.calls.size(), 2);
        EXPECT_EQ(backend.calls.last().op, Op::Remove);
    }
}

TEST_F(TTrayIconTest, DestroyingRemovesTheIconOnlyWhenActive) {
    tray.reset();
    EXPECT_TRUE(backend.calls.isEmpty());

    tray = std::make_unique<TTrayIcon>(&backend, nullptr);
    tray->setToolTip(QStringLiteral("x"));
    tray->setActive(true);
    tray.reset();
    EXPECT_EQ(backend.calls.last().op, Op::Remove);
    EXPECT_FALSE(backend.shown);

    const int before = static_cast<int>(backend.calls.size());
    backend.click();  // the backend outlives the component: the sink must be gone
    backend.rightClick();
    EXPECT_EQ(backend.calls.size(), before);
}

TEST_F(TTrayIconTest, FailedAddKeepsActiveAndIsNotRetried) {
    backend.succeed = false;
    // A tooltip set before activation rules out the deferred second send, so any call beyond the
    // one Add would be a retry.
    tray->setToolTip(QStringLiteral("x"));
    tray->setActive(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tray->Active());
    EXPECT_EQ(backend.count(Op::Add), 1);
    EXPECT_EQ(backend.calls.size(), 1);
}

TEST_F(TTrayIconTest, MouseActionsOnXEmbedHost) {
    recordEvents();
    tray->setActive(true);

    // One double click runs the click handler twice, once on each side of the double-click
    // handler.
    backend.doubleClick(QPoint(5, 6));
    EXPECT_EQ(events, QStringList({"click", "dblclick", "click"}));

    events.clear();
    backend.send(TrayBackend::Mouse::Other);
    EXPECT_TRUE(events.isEmpty());

    backend.rightClick(QPoint(640, 470));
    EXPECT_EQ(events, QStringList({"right 640,470"}));
}

TEST_F(TTrayIconTest, StatusNotifierActivationRestoresThroughDoubleClickEvent) {
    backend.activation = true;
    recordEvents();
    tray->setActive(true);

    // A single activation gives a double-click event with no click around it, unlike the three
    // events on an XEmbed host.
    backend.activate();
    EXPECT_EQ(events, QStringList({"dblclick"}));

    events.clear();
    backend.rightClick(QPoint(3, 4));
    EXPECT_EQ(events, QStringList({"right 3,4"}));
}

TEST_F(TTrayIconTest, UnassignedEventsAreIgnored) {
    tray->setActive(true);
    backend.doubleClick();
    backend.rightClick(QPoint(1, 1));
    backend.activation = true;
    backend.activate();
    // The one call is the Add. The event loop isn't run here, so no deferred tooltip send can join
    // the count.
    EXPECT_EQ(backend.calls.size(), 1);
}

// The right click may be a call on the session bus (ContextMenu), which the host waits on: the
// menu is popped up and the event handled before the call returns, with the menu still up.
TEST_F(TTrayIconTest, RightClickShowsMenuAtCursorAndReturnsAtOnce) {
    recordEvents();
    QMenu menu;
    menu.addAction(QStringLiteral("&Activate"));
    QObject::connect(&menu, &QMenu::aboutToShow, [&] { events << "menu"; });
    QObject::connect(&menu, &QMenu::aboutToHide, [&] { events << "menu closed"; });
    tray->setPopupMenu(&menu);
    tray->setActive(true);

    backend.rightClick(QPoint(120, 100));
    // The menu comes up before the handler runs. "menu closed" is missing because the call didn't
    // wait for the menu to close.
    EXPECT_EQ(events, QStringList({"menu", "right 120,100"}));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), QPoint(120, 100));
    // Closed before the list is cleared, so that "menu closed" doesn't leak into the next check.
    menu.close();

    events.clear();
    tray->setOnRightClick(nullptr);
    backend.rightClick(QPoint(10, 10));
    EXPECT_EQ(events, QStringList({"menu"}));
    menu.close();
}

TEST_F(TTrayIconTest, TheMenuIsOfferedToTheHostWhichShowsItItself) {
    recordEvents();
    QMenu menu;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] { events << "menu"; });
    tray->setPopupMenu(&menu);
    // The backend has the menu as soon as it is assigned, before the icon is active.
    EXPECT_EQ(backend.menu, &menu);
    tray->setActive(true);

    backend.hostShowsMenu = true;  // the host shows it: the component must not show it again
    backend.rightClick(QPoint(7, 8));
    // A second "menu" entry would mean that the component had popped it up as well.
    EXPECT_EQ(events, QStringList({"menu", "right 7,8"}));

    tray.reset();  // the menu is withdrawn with the component
    EXPECT_EQ(backend.menu, nullptr);
}

TEST(QtTrayBackendTest, TrayModeOverrideDecidesSingleActivation) {
    const QByteArray saved = qgetenv("KAVRO_TRAY_MODE");
    // qgetenv gives an empty value both for an unset variable and for one set to nothing, so this
    // flag is needed to restore the right one of the two.
    const bool wasSet = qEnvironmentVariableIsSet("KAVRO_TRAY_MODE");
    const struct {
        const char* mode;
        bool activationOnly;
    } cases[] = {
        {"sni", true},
        {"SNI", true},
        {"xembed", false},
        {"", false},  // offscreen, icon not shown: nothing says StatusNotifierItem
    };
    // One backend serves all the cases, so the mode has to be read at each call; a value kept from
    // "sni" would fail at "xembed".
    QtTrayBackend backend;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        qputenv("KAVRO_TRAY_MODE", c.mode);
        EXPECT_EQ(backend.activationOnly(), c.activationOnly);
    }
    // The environment belongs to the whole process, so a leftover mode would reach tests that run
    // later.
    if (wasSet)
        qputenv("KAVRO_TRAY_MODE", saved);
    else
        qunsetenv("KAVRO_TRAY_MODE");
}

}  // namespace
}  // namespace kavro
