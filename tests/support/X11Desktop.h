#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace kavro::test {

// The tests' X desktop (tests/support/x11-desktop: Xvfb on a free display, openbox with its
// startup finished) for a C++ test that starts programs on it. It runs for the object's
// lifetime; the shell tests use the same script.
class X11Desktop final {
  public:
    // Starts the desktop; the programs of the session inherit environment.
    explicit X11Desktop(const QProcessEnvironment& environment);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // ":N" once the desktop is up; empty when it did not come up.
    QString display() const { return m_display; }
    // Why it did not come up: the skip message of a missing tool (skipped() is then true), or
    // the script's complaint.
    QString problem() const { return m_problem; }
    bool skipped() const { return m_skipped; }
    // The environment with DISPLAY and QT_QPA_PLATFORM=xcb for programs on the desktop.
    QProcessEnvironment environment() const { return m_environment; }

    // Brings the notification area (trayer) up on the desktop and waits until it has taken the
    // system tray selection; false when it did not.
    bool startTray();

  private:
    QProcess m_session;
    QProcess m_tray;
    QProcessEnvironment m_environment;
    QString m_display;
    QString m_problem;
    bool m_skipped = false;
};

}  // namespace kavro::test
