// The main window and the Properties dialog on real desktops, where window managers and
// compositors place, stack and float windows: the X11 cases run under Xvfb with openbox, the
// Wayland ones under a headless weston (on-desktop starts either).
#include <gtest/gtest.h>

#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <thread>

#include "CaptionFit.h"
#include "WindowHarness.h"
#include "index/BuildHooks.h"
#include "prop/TformProp.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

// Share of the pixels that are the same in both images (0 when the sizes differ).
double sameShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 same = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) same += x.pixel(col, row) == y.pixel(col, row);
    return double(same) / (double(x.width()) * x.height());
}

class Desktop : public ::testing::Test, public WindowHarness {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(env.path() + QStringLiteral("/driveD")));
        drives.set(QLatin1Char('D'), env.path() + QStringLiteral("/driveD"));
        setValue(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C"));
    }
};

// The dialog opened at its designed place covers the status box; during Save's rebuild the box
// must be on the screen, which only the screen's own pixels can tell.
TEST_F(Desktop, X11SaveRebuildShowsTheStatusBox) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    makeFolders({"Slow"});
    std::atomic<bool> looked{false};
    BuildHooks hooks;
    hooks.openFolder = [&](int dirFd, const char* name) {
        // The walk waits in front of Slow until the screen has been looked at.
        if (std::string(name) == "Slow")
            for (int i = 0; i < 1000 && !looked; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return openSubFolder(dirFd, name);
    };
    KavroServices s = services();
    s.buildHooks = &hooks;
    TformKavro w(s);
    PropHost& host = w.propHost();
    TformProp prop(host, drives);
    w.setPropDialog(&prop);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    double bestShare = 0;
    QTimer screenCheck;
    QObject::connect(&screenCheck, &QTimer::timeout, [&] {
        if (!ui(w).GroupBox1->isVisible() || ui(w).Label5->text().isEmpty()) return;
        const QRect area = host.statusBoxArea();
        const QImage onScreen =
            w.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        bestShare = std::max(bestShare, sameShare(onScreen, ui(w).GroupBox1->grab().toImage()));
        if (bestShare > 0.98) looked = true;
    });
    QRect dialogBefore;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&prop));
        dialogBefore = prop.frameGeometry();
        prop.findChild<QListWidget*>(QStringLiteral("listAvail"))->setCurrentRow(0);
        prop.listAvailDblClick();
        screenCheck.start(20);
        prop.findChild<QPushButton*>(QStringLiteral("butSave"))->click();
    });
    ui(w).butProp->click();

    EXPECT_TRUE(dialogBefore.intersects(host.statusBoxArea())) << "the case needs a covered box";
    EXPECT_GT(bestShare, 0.98) << "the status box was covered during the rebuild";
    EXPECT_EQ(w.settings().Drives, QStringLiteral("CD"));
    EXPECT_EQ(w.settings().PropLeftPos, 225) << "the dialog's own place is kept";
    EXPECT_EQ(w.settings().PropTopPos, 209);
    // X11 tells where windows are: the exit stored the main window's place.
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("LeftPos")), QString::number(w.pos().x()));
}

// Wayland tells no positions (windows read as standing at their frame's offset): the exit keeps
// the stored ones. The dialog is a fixed-size window with the main window as its parent, so
// tiling compositors float it.
TEST_F(Desktop, WaylandExitKeepsTheStoredPositionsAndTheDialogFloats) {
    ASSERT_TRUE(QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
    const std::pair<const char*, const char*> stored[] = {
        {"LeftPos", "123"}, {"TopPos", "77"}, {"PropLeftPos", "300"}, {"PropTopPos", "200"}};
    for (const auto& [name, text] : stored)
        setValue(kSectionGeneral, QLatin1String(name), QLatin1String(text));
    TformKavro& w = createWindow();
    PropHost& host = w.propHost();
    TformProp prop(host, drives);
    w.setPropDialog(&prop);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&prop));
        ASSERT_NE(prop.windowHandle(), nullptr);
        EXPECT_EQ(prop.windowHandle()->transientParent(), w.windowHandle());
        EXPECT_EQ(prop.minimumSize(), prop.maximumSize());
        prop.close();
    });
    ui(w).butProp->click();
    ui(w).butClose->click();

    for (const auto& [name, text] : stored) {
        SCOPED_TRACE(name);
        EXPECT_EQ(value(kSectionGeneral, QLatin1String(name)), QLatin1String(text));
    }
}

// On an X desktop of more pixels per inch (Xft.dpi, the setting desktops change for a larger
// screen; KAVRO_TEST_DPI names the one the test's desktop has), the windows grow with the font
// and every caption is whole.
TEST_F(Desktop, DpiEveryCaptionIsWhole) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const int dpi = qEnvironmentVariableIntValue("KAVRO_TEST_DPI");
    ASSERT_GT(dpi, 96);
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), dpi)
        << "the desktop's Xft.dpi did not reach the program";
    TformKavro& w = createWindow();
    PropHost& host = w.propHost();
    TformProp prop(host, drives);
    w.setPropDialog(&prop);
    prop.setFont(w.font());  // MainFont, as the program gives it
    parts(w).searchPanel().showEmptyList();
    w.show();
    ui(w).GroupBox1->show();  // the status box, as during a build
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The designed face, and the system's sans, which runs wider.
    for (const char* face : {"MS Sans Serif", "DejaVu Sans"}) {
        SCOPED_TRACE(face);
        const QFont font(QString::fromLatin1(face), 8);
        w.setFont(font);
        prop.setFont(font);
        EXPECT_TRUE(QTest::qWaitFor([&] { return cutCaptions(&w).isEmpty(); }, 2000))
            << cutCaptions(&w).join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(w.width(), 529) << "the layout grew with the font";
        EXPECT_EQ(w.outerWidth(), TformKavro::LargeWidth);
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&prop));
            EXPECT_EQ(cutCaptions(&prop), QStringList());
            EXPECT_GT(prop.width(), 457);
            prop.close();
        });
        ui(w).butProp->click();
    }
}

}  // namespace
}  // namespace kavro::test
