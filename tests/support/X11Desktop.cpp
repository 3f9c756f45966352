/*
 * Runs the desktop script as a child process, with a second process for the tray on request, and
 * ends both in the destructor. The session's first line of output decides the result: one that
 * starts with a colon becomes the display and goes into the environment for later programs,
 * anything else leads to m_problem. startTray needs that display.
 */
#include "X11Desktop.h"

#ifndef KAVRO_X11_DESKTOP
#error "KAVRO_X11_DESKTOP must name tests/support/x11-desktop"
#endif

namespace kavro::test {
namespace {

constexpr int kStartMs = 60000;  // a loaded machine starts openbox slowly

// Reads the process's first line of output; empty when it ends or times out first.
QByteArray firstLine(QProcess& p) {
    // One wait may bring just part of a line, so it repeats; the time limit applies to each wait,
    // not to the sum.
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(kStartMs)) return {};
    }
    return p.readLine().trimmed();
}

}  // namespace

X11Desktop::X11Desktop(const QProcessEnvironment& environment) : m_environment(environment) {
    // The session's command says the display and holds the desktop until its input closes.
    m_session.setProcessEnvironment(environment);
    m_session.start(QStringLiteral("bash"),
                    {QStringLiteral(KAVRO_X11_DESKTOP), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("echo \"$DISPLAY\"; exec cat >/dev/null")});
    const QByteArray line = firstLine(m_session);
    if (line.startsWith(':')) {
        m_display = QString::fromLatin1(line);
        m_environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return;
    }
    m_session.waitForFinished(kStartMs);
    // Exit code 77 counts as a skip; after a crash the exit code means nothing, hence the
    // NormalExit test.
    m_skipped = m_session.exitStatus() == QProcess::NormalExit && m_session.exitCode() == 77;
    m_problem = QString::fromLocal8Bit(line + m_session.readAllStandardOutput() +
                                       m_session.readAllStandardError())
                    .trimmed();
    if (m_problem.isEmpty()) m_problem = QStringLiteral("the X desktop did not come up");
}

X11Desktop::~X11Desktop() {
    // The tray goes first because it runs on the session's display. Closing the session's input
    // gives its cat end of file, which ends the command.
    for (QProcess* p : {&m_tray, &m_session}) {
        if (p->state() == QProcess::NotRunning) continue;
        if (p == &m_session)
            p->closeWriteChannel();
        else
            p->terminate();
        if (!p->waitForFinished(10000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

bool X11Desktop::startTray() {
    if (m_display.isEmpty() || m_tray.state() != QProcess::NotRunning) return false;
    m_tray.setProcessEnvironment(m_environment);
    m_tray.start(QStringLiteral("bash"),
                 {QStringLiteral(KAVRO_X11_DESKTOP), QStringLiteral("--tray-host")});
    return firstLine(m_tray) == "ready";
}

}  // namespace kavro::test
