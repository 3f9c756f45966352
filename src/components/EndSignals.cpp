#include "components/EndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace kavro {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Written by the signal handler, which may touch nothing but async-signal-safe calls.
volatile sig_atomic_t g_writeFd = -1;

void onEndSignal(int signalNumber) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    if (g_writeFd >= 0) {
        const ssize_t written = ::write(g_writeFd, &byte, 1);
        static_cast<void>(written);  // a full pipe already holds a request
    }
    errno = savedErrno;
}

}  // namespace

EndSignals::EndSignals(QObject* owner) : QObject(owner) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Kavro: no pipe for the end signals; they end the program at once");
        return;
    }
    m_readFd.reset(fds[0]);
    g_writeFd = fds[1];
    m_notifier = new QSocketNotifier(m_readFd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readSignals);
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: caught once. SA_RESTART: no system call of the program fails with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signalNumber : kEndSignals) {
        struct sigaction previous {};
        ::sigaction(signalNumber, nullptr, &previous);
        // A signal ignored by whoever started the program (nohup: SIGHUP) stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

EndSignals::~EndSignals() {
    if (!m_readFd.valid()) return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int signalNumber : kEndSignals) {
        struct sigaction current {};
        ::sigaction(signalNumber, nullptr, &current);
        if (current.sa_handler == onEndSignal) ::sigaction(signalNumber, &fallback, nullptr);
    }
    // The write end stays a plain number: the handler reads it from a sig_atomic_t, which no
    // owning type can be. No handler is left to use it by now.
    const int writeFd = g_writeFd;
    g_writeFd = -1;
    ::close(writeFd);
}

void EndSignals::readSignals() {
    char buffer[16];
    ssize_t n;
    while ((n = ::read(m_readFd.get(), buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < n; ++i) emit endRequested(static_cast<unsigned char>(buffer[i]));
    }
}

}  // namespace kavro
