#pragma once

#include <sys/mount.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WindowHarness.h"
#include "index/BuildHooks.h"
#include "window/TformKavro.h"

namespace kavro::test {

// Ends the whole test program when the guarded scope does not finish in time: a hang becomes a
// failure with a message instead of a test run that never ends.
class Watchdog final {
  public:
    Watchdog(std::chrono::seconds limit, std::string what)
        : m_what(std::move(what)), m_thread([this, limit] { watch(limit); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // What the scope is doing now, for the message.
    void note(std::string what) {
        std::lock_guard lock(m_mutex);
        m_what = std::move(what);
    }

  private:
    void watch(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, limit, [this] { return m_done; })) return;
        std::fprintf(stderr, "\nWATCHDOG: \"%s\" did not finish within %lld s; failing.\n",
                     m_what.c_str(), static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(124);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::string m_what;
    std::thread m_thread;
};

// A main window on the harness's fakes, with the build seam and the popup service in reach.
class KitHarness : public WindowHarness {
  public:
    ~KitHarness() override {
        m_window.reset();
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
    }

    TformKavro& start() {
        m_window.reset();
        KavroServices s = services();
        s.buildHooks = &hooks;
        if (popupMenu) s.popupMenu = popupMenu;
        m_window = std::make_unique<TformKavro>(s);
        return *m_window;
    }
    TformKavro& w() { return *m_window; }
    bool running() const { return m_window != nullptr; }
    void stop() { m_window.reset(); }

    // Mounts a tmpfs of the given size at path; false when this process may not mount.
    bool mountTmpfs(const QString& path, const char* size) {
        const QByteArray target = QFile::encodeName(path);
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", target.constData(), "tmpfs", 0, options.c_str()) != 0) return false;
        m_mounts.push_back(target);
        return true;
    }
    // Binds path read-only over itself (read-only for root too); false when it cannot.
    bool bindReadOnly(const QString& path) {
        const QByteArray target = QFile::encodeName(path);
        if (::mount(target.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        m_mounts.push_back(target);
        return ::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }
    void unmountAll() {
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
        m_mounts.clear();
    }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    BuildHooks hooks;
    std::function<void(QMenu*, QPoint)> popupMenu;

  private:
    std::unique_ptr<TformKavro> m_window;
    std::vector<QByteArray> m_mounts;
};

}  // namespace kavro::test
