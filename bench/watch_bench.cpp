// The keeper's costs on one tree: the first pass (a walk of everything), then sweeps of the
// unchanged tree, each timed by the wall clock and by the process's CPU time. Prints one line
// per figure, "name seconds", for bench/run.
//
//   kavro_watch_bench TREE INDEX [SWEEPS] [normal]
//
// With "normal" it keeps the priority it was started with; otherwise it takes the watcher's
// lowest one. Last it times updates that find one folder made or removed (what a change in a
// watched place costs: a sweep, and the index and its name filter written anew).
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "watch/IndexKeeper.h"
#include "watch/WatchLock.h"

namespace {

double cpuSeconds() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kavro_watch_bench TREE INDEX [SWEEPS]\n");
        return 2;
    }
    const std::string tree = argv[1];
    const int sweeps = argc > 3 ? std::atoi(argv[3]) : 10;
    kavro::BuildRequest request;
    request.drives = "C";
    request.indexPath = argv[2];
    request.resolveDrive = [&tree](char) { return std::optional<std::string>(tree); };
    if (!(argc > 4 && std::string(argv[4]) == "normal")) kavro::takeLowestPriority();
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);  // as the watcher does
    kavro::IndexKeeper keeper;
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    const kavro::KeepResult first = keeper.update(request, "bench");
    const double walk = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("folders %llu\nfirst_pass %.4f\n", static_cast<unsigned long long>(first.folders),
                walk);
    // Folders whose times were recent at the walk (the probe of a run just before) are listed
    // again until their times are old enough: the timed sweeps begin after that.
    std::this_thread::sleep_for(std::chrono::nanoseconds(kavro::FolderTree::kRecentNs));
    keeper.update(request, "bench");
    std::vector<double> wall;
    const double cpuBefore = cpuSeconds();
    uint64_t changed = 0;
    for (int i = 0; i < sweeps; ++i) {
        t0 = Clock::now();
        const kavro::KeepResult r = keeper.update(request, "bench");
        wall.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        changed += r.changed + (r.wrote ? 1 : 0);
    }
    const double cpu = (cpuSeconds() - cpuBefore) / sweeps;
    std::sort(wall.begin(), wall.end());
    std::printf("sweep_median %.4f\nsweep_cpu %.4f\nsweep_changes %llu\n", wall[wall.size() / 2],
                cpu, static_cast<unsigned long long>(changed));
    const std::string probe = tree + "/kavro-watch-bench-probe";
    std::vector<double> changes;
    for (int i = 0; i < 6; ++i) {
        if (i % 2 == 0)
            ::mkdir(probe.c_str(), 0755);
        else
            ::rmdir(probe.c_str());
        t0 = Clock::now();
        keeper.update(request, "bench");
        changes.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    ::rmdir(probe.c_str());
    std::sort(changes.begin(), changes.end());
    std::printf("change_update_median %.4f\n", changes[changes.size() / 2]);
    // What the watcher holds between sweeps.
    std::FILE* status = std::fopen("/proc/self/status", "re");
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0) std::printf("rss_kb %ld\n", std::atol(line + 6));
    if (status) std::fclose(status);
    return 0;
}
