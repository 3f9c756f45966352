#include "FileMapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include "IndexError.h"

namespace kavro {

namespace {

// The mappings that the SIGBUS handler may repair. A slot is taken (used), then its bounds are
// set, end before begin; a reader of the table (the handler) trusts a slot whose begin is set.
struct Guarded {
    std::atomic<bool> used{false};
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> vanished{false};
};
constexpr int kSlots = 64;
Guarded g_guarded[kSlots];
struct sigaction g_previous {};
uintptr_t g_pageSize = 4096;

static_assert(std::atomic<uintptr_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

extern "C" void onBusError(int signalNumber, siginfo_t* info, void* context) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    // Only a read of a page that is not there (BUS_ADRERR); a SIGBUS that was sent has no address.
    for (Guarded& g : g_guarded) {
        if (info->si_code != BUS_ADRERR) break;
        const uintptr_t begin = g.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= g.end.load(std::memory_order_acquire)) continue;
        // Everything from the page that is gone to the end of the mapping: a file cut short has
        // lost all of its tail. Zeros in place, and the read runs again.
        const uintptr_t page = at & ~(g_pageSize - 1);
        const int savedErrno = errno;
        void* zeros = ::mmap(reinterpret_cast<void*>(page), g.end.load() - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        errno = savedErrno;
        if (zeros == MAP_FAILED) break;
        g.vanished.store(true, std::memory_order_release);
        return;
    }
    // Not a page of a guarded mapping: what the signal did before this handler was there.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) return g_previous.sa_sigaction(signalNumber, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        return g_previous.sa_handler(signalNumber);
    }
    // The default: the read runs again, faults again and ends the process by SIGBUS; a signal
    // that was sent is sent again, and ends it when this handler returns.
    ::signal(SIGBUS, SIG_DFL);
    if (info->si_code <= 0) ::raise(signalNumber);
}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0) g_pageSize = static_cast<uintptr_t>(page);
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

}  // namespace

FileMapping::FileMapping(int fd, std::size_t size) : m_size(size) {
    if (size == 0) return;
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) throw IndexError::fromErrno(errno);
    ::madvise(p, size, MADV_SEQUENTIAL);
    m_data = static_cast<const unsigned char*>(p);
    installHandler();
    m_length = (size + g_pageSize - 1) & ~(g_pageSize - 1);
    for (int slot = 0; slot < kSlots; ++slot) {
        bool expected = false;
        if (!g_guarded[slot].used.compare_exchange_strong(expected, true)) continue;
        Guarded& g = g_guarded[slot];
        g.vanished.store(false);
        g.end.store(reinterpret_cast<uintptr_t>(p) + m_length, std::memory_order_release);
        g.begin.store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
        m_slot = slot;
        break;
    }
}

FileMapping::~FileMapping() {
    if (m_slot >= 0) {
        Guarded& g = g_guarded[m_slot];
        g.begin.store(0, std::memory_order_release);
        g.end.store(0, std::memory_order_release);
        g.used.store(false, std::memory_order_release);
    }
    if (m_data) ::munmap(const_cast<unsigned char*>(m_data), m_length);
}

bool FileMapping::vanished() const {
    return m_slot >= 0 && g_guarded[m_slot].vanished.load(std::memory_order_acquire);
}

void releaseMappedPages(const void* bytes, std::size_t size) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(bytes);
    for (const Guarded& g : g_guarded) {
        const uintptr_t begin = g.begin.load(std::memory_order_acquire);
        const uintptr_t end = g.end.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= end) continue;
        // Whole pages only: the pages at either edge may hold bytes still to be read.
        const uintptr_t from = (at + g_pageSize - 1) & ~(g_pageSize - 1);
        const uintptr_t to = std::min(end, at + size) & ~(g_pageSize - 1);
        // A private mapping that is only read (or a page put in place of one that vanished, all
        // zeros): dropping a page loses nothing.
        if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
        return;
    }
}

VanishedCheck::VanishedCheck(const void* bytes) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(bytes);
    for (int slot = 0; slot < kSlots; ++slot) {
        const uintptr_t begin = g_guarded[slot].begin.load(std::memory_order_acquire);
        if (begin != 0 && at >= begin && at < g_guarded[slot].end.load(std::memory_order_acquire)) {
            m_slot = slot;
            return;
        }
    }
}

bool VanishedCheck::operator()() const {
    return m_slot >= 0 && g_guarded[m_slot].vanished.load(std::memory_order_acquire);
}

}  // namespace kavro
