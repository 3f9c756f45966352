// main() of the GUI test binaries: GoogleTest inside a QApplication on the offscreen platform.
// Listing the cases (CTest does it before every run) needs no application.
#include <gtest/gtest.h>

#include <QApplication>

#include "window/AppInfo.h"

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kavro::applyApplicationLook();
    return RUN_ALL_TESTS();
}
