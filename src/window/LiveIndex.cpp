/*
 * Takes the watch lock of an existing index and runs a watcher on a separate thread until the
 * object is destroyed. start() tries once and leaves a timer to repeat tryStart() while the index
 * file or its lock cannot be had; the first success stops that timer. The watcher gets its
 * settings from a callback, sends its messages back through the report signal, and is told to end
 * when the destructor writes to the event descriptor it was given.
 */
#include "window/LiveIndex.h"

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "index/ExcludeRules.h"
#include "index/IndexError.h"
#include "platform/ExcludeTable.h"
#include "platform/PathCodec.h"
#include "settings/WorkPlaces.h"
#include "watch/WatchLock.h"
#include "watch/WatchLoop.h"

namespace kavro {

namespace {

// How often a window whose index is missing, or kept by another watcher, asks again.
constexpr int kRetryMs = 30 * 1000;

}  // namespace

LiveIndex::LiveIndex(Source source, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_stop(::eventfd(0, EFD_CLOEXEC)) {
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &LiveIndex::tryStart);
    connect(this, &LiveIndex::report, this, [](const QString& line) {
        std::fprintf(stderr, "Kavro: %s\n", line.toLocal8Bit().constData());
    });
}

LiveIndex::~LiveIndex() {
    // With no thread started there is nothing to wake, and joining would throw std::system_error.
    if (!m_thread.joinable()) return;
    const uint64_t one = 1;
    (void)!::write(m_stop.get(), &one, sizeof one);
    // Joined before the members go: the thread still uses m_watcher and m_stop, and destroying a
    // joinable std::thread calls std::terminate.
    m_thread.join();
}

void LiveIndex::start() {
    if (m_source.indexPath.isEmpty()) return;
    tryStart();
    if (!watching()) m_retry.start();
}

void LiveIndex::tryStart() {
    if (watching()) return;
    // A missing index is built when the user asks for it (the first search offers it), not here.
    struct stat st {};
    if (::stat(toNativeString(m_source.indexPath).c_str(), &st) != 0) return;
    std::string refusal;
    std::optional<WatchLock> lock = WatchLock::take(toNativeString(m_source.indexPath), refusal);
    if (!lock) return;
    m_retry.stop();
    m_lock = std::make_unique<WatchLock>(std::move(*lock));
    const Source source = m_source;
    Watcher::Read read = [source]() {
        struct Kept {
            DriveTable table;
            ExcludeRules exclude;
        };
        // The request holds plain pointers to this table and these rules, so they live on the heap
        // and pass.keep shares their ownership with the pass.
        auto kept = std::make_shared<Kept>();
        kept->table = source.table;
        QString error;
        const std::optional<ExcludeLists> lists =
            readExcludeLists(DriveTable::defaultIniPath(), error);
        if (!lists) throw IndexError(EINVAL, toNativeString(error));
        kept->exclude = ExcludeRules::fromLists(lists->names, lists->paths);
        WatchPass pass;
        // Each entry ends in a newline, so the entries "a" and "b" give another text than the
        // single entry "ab". A drive without a folder still adds its empty line below.
        for (const auto* list : {&lists->names, &lists->paths})
            for (const std::string& entry : *list) pass.configuration += entry + '\n';
        pass.request.drives = toNativeString(source.drives);
        pass.request.indexPath = toNativeString(source.indexPath);
        pass.request.exclude = &kept->exclude;
        const DriveTable* table = &kept->table;
        pass.request.resolveDrive = [table](char letter) { return table->buildFolder(letter); };
        for (const char letter : pass.request.drives)
            pass.configuration += pass.request.resolveDrive(letter).value_or("") + '\n';
        pass.places = workPlaces(kept->table);  // as the window keeps them now
        pass.keep = kept;
        return pass;
    };
    Watcher::Options options;
    options.tellUpdates = false;  // the desktop's log hears of failures only
    m_watcher = std::make_unique<Watcher>(
        read, [this](const std::string& line) { emit report(QString::fromStdString(line)); },
        options);
    m_thread = std::thread([this] { m_watcher->run(m_stop.get()); });
}

}  // namespace kavro
