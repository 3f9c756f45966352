// kavro_gen_tree: writes a deterministic synthetic folder tree for the build and search
// benchmarks.
//
//   kavro_gen_tree [--folders N] [--seed S] [--needle WORD] [--hits K] [--jobs J] OUTDIR
//
// The same seed and size always give the same tree: folders with a fan-out of 1 to 30, up to 12
// levels deep, names of 3 to 20 bytes (a few with UTF-8 letters), about 2% of the folders named
// with a leading full stop and carrying subtrees of their own, empty files, and symbolic links
// that loop back to an ancestor. K visible folders get names that contain WORD in mixed case,
// so a search for WORD has exactly K hits among the folder names. OUTDIR must not exist yet.
// The last line on stdout is a summary of key=value pairs that scripts read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kMaxDepth = 12;
constexpr int kMaxFanOut = 30;

// splitmix64: small, fast and the same on every platform (unlike the standard distributions).
class Random {
  public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Uniform in [lo, hi].
    int between(int lo, int hi) { return lo + static_cast<int>(next() % uint64_t(hi - lo + 1)); }
    bool chance(double p) { return unit() < p; }

  private:
    uint64_t m_state;
};

struct Node {
    uint32_t parent = 0;
    uint32_t firstChild = 0;
    uint32_t childCount = 0;
    uint8_t depth = 0;
    bool hidden = false;  // dot-named itself or below a dot-named folder
    std::string name;
};

struct Options {
    uint64_t folders = 300000;
    uint64_t seed = 1;
    std::string needle = "kavroqz";
    unsigned hits = 42;
    unsigned jobs = 0;
    std::string outDir;
};

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return s;
}

class TreePlan {
  public:
    TreePlan(const Options& options, double growth) : m_options(&options), m_random(options.seed) {
        plan(growth);
    }

    const std::vector<Node>& nodes() const { return m_nodes; }
    bool complete() const { return m_nodes.size() >= m_options->folders + 1; }

  private:
    // A random name of 3 to 20 bytes; about 1% carry one two-byte UTF-8 letter.
    std::string randomName(bool dot) {
        static constexpr std::string_view kChars =
            "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"
            "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-_- .";
        static constexpr const char* kUtf8[] = {"\xC3\xA9", "\xC3\xA4", "\xC3\xB6", "\xC3\xBC",
                                                "\xC3\x9F", "\xC3\xB1", "\xC3\x85", "\xD0\x96"};
        for (;;) {
            const int length = m_random.between(3, 20);
            std::string name;
            if (dot) name.push_back('.');
            while (int(name.size()) < length) {
                name.push_back(kChars[m_random.next() % kChars.size()]);
            }
            if (!dot && name[0] == '.') name[0] = 'x';
            if (m_random.chance(0.01) && length >= 4) {
                name.replace(size_t(length - 2), 2, kUtf8[m_random.next() % 8]);
            }
            if (lowerAscii(name).find(m_options->needle) == std::string::npos) return name;
        }
    }

    // Breadth first, so a cut at the size limit trims the deepest level, not whole subtrees.
    // A folder gets sub-folders with a probability chosen so that the levels grow by `growth`;
    // the fan-out leans towards small numbers, as in real trees.
    void plan(double growth) {
        const double meanFanOut = 1.0 + (kMaxFanOut - 1) / 3.0;
        const double parentChance = std::min(1.0, growth / meanFanOut);
        const size_t limit = m_options->folders + 1;
        m_nodes.reserve(limit);
        m_nodes.push_back(Node{});
        for (size_t i = 0; i < m_nodes.size() && m_nodes.size() < limit; ++i) {
            if (m_nodes[i].depth >= kMaxDepth) continue;
            if (i != 0 && !m_random.chance(parentChance)) continue;
            const double u = m_random.unit();
            int fanOut = 1 + int((kMaxFanOut - 1) * u * u + 0.5);
            fanOut = int(std::min<size_t>(size_t(fanOut), limit - m_nodes.size()));
            std::unordered_set<std::string> siblings;
            m_nodes[i].firstChild = uint32_t(m_nodes.size());
            m_nodes[i].childCount = uint32_t(fanOut);
            for (int c = 0; c < fanOut; ++c) {
                const bool dot = m_random.chance(0.02);
                std::string name;
                do {
                    name = randomName(dot);
                } while (!siblings.insert(name).second);
                Node child;
                child.parent = uint32_t(i);
                child.depth = uint8_t(m_nodes[i].depth + 1);
                child.hidden = m_nodes[i].hidden || dot;
                child.name = std::move(name);
                m_nodes.push_back(std::move(child));
            }
        }
        plantNeedle();
    }

    // Renames `hits` visible folders so that their names contain the needle; the node number
    // keeps them unique among their siblings (random names never contain the needle).
    void plantNeedle() {
        std::vector<uint32_t> visible;
        for (uint32_t i = 1; i < m_nodes.size(); ++i) {
            if (!m_nodes[i].hidden) visible.push_back(i);
        }
        const unsigned hits = unsigned(std::min<size_t>(m_options->hits, visible.size()));
        for (unsigned h = 0; h < hits; ++h) {
            const size_t pick = h + m_random.next() % (visible.size() - h);
            std::swap(visible[h], visible[pick]);
            std::string needle = m_options->needle;
            if (h % 3 == 1) {
                for (size_t k = 0; k < needle.size(); k += 2) {
                    if (needle[k] >= 'a' && needle[k] <= 'z') needle[k] = char(needle[k] - 32);
                }
            }
            const std::string number = std::to_string(visible[h]);
            m_nodes[visible[h]].name = h % 2 ? needle + "_" + number : number + needle;
        }
    }

    const Options* m_options;
    Random m_random;
    std::vector<Node> m_nodes;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "kavro_gen_tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Writes the folders, files and links of one node's subtree below the open folder `fd`.
class TreeWriter {
  public:
    TreeWriter(const std::vector<Node>& nodes, uint64_t seed) : m_nodes(nodes), m_seed(seed) {}

    // Fills the folder of node `index` (already created and open as fd) and recurses into its
    // children. Takes over fd.
    void fill(uint32_t index, int fd, bool recurse) {
        const Node& node = m_nodes[index];
        Random random(m_seed * 0x100000001B3ull + index);
        std::unordered_set<std::string_view> taken;
        for (uint32_t c = 0; c < node.childCount; ++c) {
            const Node& child = m_nodes[node.firstChild + c];
            taken.insert(child.name);
            if (mkdirat(fd, child.name.c_str(), 0755) != 0 && errno != EEXIST) fail("mkdir");
        }
        const double u = random.unit();
        const int files = int(7 * u * u);
        for (int f = 0; f < files; ++f) {
            const std::string name =
                "file" + std::to_string(f) + "_" + std::to_string(random.next() % 100000) + ".dat";
            if (taken.count(name)) continue;
            const int file =
                openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (file < 0) fail("create file");
            close(file);
        }
        if (random.chance(0.005) || index == 0) {
            // A loop back to this folder, its parent or the tree's top.
            static constexpr const char* kTargets[] = {".", "..", "../.."};
            const char* target =
                index == 0 ? "." : kTargets[random.next() % (node.depth > 1 ? 3 : 2)];
            if (symlinkat(target, fd, "looplink") != 0 && errno != EEXIST) fail("symlink");
        }
        if (random.chance(0.001)) {
            if (symlinkat("no-such-target", fd, "brokenlink") != 0 && errno != EEXIST) {
                fail("symlink");
            }
        }
        if (recurse) {
            for (uint32_t c = 0; c < node.childCount; ++c) {
                const uint32_t child = node.firstChild + c;
                const int childFd =
                    openat(fd, m_nodes[child].name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (childFd < 0) fail("open folder");
                fill(child, childFd, true);
            }
        }
        close(fd);
    }

  private:
    const std::vector<Node>& m_nodes;
    uint64_t m_seed;
};

std::string pathOf(const std::vector<Node>& nodes, const std::string& root, uint32_t index) {
    std::vector<uint32_t> chain;
    for (uint32_t i = index; i != 0; i = nodes[i].parent) chain.push_back(i);
    std::string path = root;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += "/" + nodes[*it].name;
    return path;
}

// The top levels are written in order; the subtrees below them are shared among threads.
void writeTree(const std::vector<Node>& nodes, const Options& options) {
    if (mkdir(options.outDir.c_str(), 0755) != 0) fail("mkdir " + options.outDir);
    constexpr int kSplitDepth = 3;
    TreeWriter writer(nodes, options.seed);
    std::vector<uint32_t> work;
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].depth > kSplitDepth) break;  // breadth-first: depths only grow
        const int fd =
            open(pathOf(nodes, options.outDir, i).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail("open folder");
        if (nodes[i].depth == kSplitDepth) {
            close(fd);
            work.push_back(i);
        } else {
            writer.fill(i, fd, false);
        }
    }
    std::atomic<size_t> next{0};
    unsigned jobs = options.jobs ? options.jobs : std::min(8u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, jobs); ++t) {
        threads.emplace_back([&] {
            for (size_t w; (w = next.fetch_add(1)) < work.size();) {
                const int fd = open(pathOf(nodes, options.outDir, work[w]).c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (fd < 0) fail("open folder");
                writer.fill(work[w], fd, true);
            }
        });
    }
    for (auto& thread : threads) thread.join();
}

uint64_t parseNumber(const char* text, const char* option) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') {
        std::fprintf(stderr, "kavro_gen_tree: %s needs a number, not '%s'\n", option, text);
        std::exit(2);
    }
    return value;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--folders" && hasValue) {
            options.folders = parseNumber(argv[++i], "--folders");
        } else if (arg == "--seed" && hasValue) {
            options.seed = parseNumber(argv[++i], "--seed");
        } else if (arg == "--hits" && hasValue) {
            options.hits = unsigned(parseNumber(argv[++i], "--hits"));
        } else if (arg == "--jobs" && hasValue) {
            options.jobs = unsigned(parseNumber(argv[++i], "--jobs"));
        } else if (arg == "--needle" && hasValue) {
            options.needle = lowerAscii(argv[++i]);
        } else if (options.outDir.empty() && !arg.empty() && arg[0] != '-') {
            options.outDir = arg;
        } else {
            options.outDir.clear();
            break;
        }
    }
    if (options.outDir.empty() || options.needle.size() < 3 || options.folders < 1 ||
        options.folders > 50'000'000) {
        std::fprintf(stderr,
                     "usage: kavro_gen_tree [--folders N] [--seed S] [--needle WORD(3+ letters)] "
                     "[--hits K] [--jobs J] OUTDIR\n");
        std::exit(2);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);

    // Levels grow by about the 13th root of the size, which reaches the full depth; a plan
    // that dies out before the size is reached is redone with a little more growth.
    double growth = std::pow(double(options.folders), 1.0 / 13.0);
    growth = std::clamp(growth, 1.2, 20.0);
    TreePlan plan(options, growth);
    while (!plan.complete()) {
        growth *= 1.05;
        plan = TreePlan(options, growth);
    }
    const std::vector<Node>& nodes = plan.nodes();

    uint64_t visible = 0, dotNamed = 0;
    int maxDepth = 0;
    std::vector<uint64_t> levels(kMaxDepth + 1);
    for (size_t i = 1; i < nodes.size(); ++i) {
        visible += !nodes[i].hidden;
        dotNamed += nodes[i].name[0] == '.';
        maxDepth = std::max<int>(maxDepth, nodes[i].depth);
        ++levels[nodes[i].depth];
    }
    std::fprintf(stderr, "kavro_gen_tree: folders per level:");
    for (int d = 1; d <= maxDepth; ++d)
        std::fprintf(stderr, " %llu", (unsigned long long)levels[d]);
    std::fprintf(stderr, "\n");

    writeTree(nodes, options);

    std::printf("folders=%llu visible=%llu dotnamed=%llu maxdepth=%d needle=%s hits=%u seed=%llu\n",
                (unsigned long long)(nodes.size() - 1), (unsigned long long)visible,
                (unsigned long long)dotNamed, maxDepth, options.needle.c_str(),
                unsigned(std::min<uint64_t>(options.hits, visible)),
                (unsigned long long)options.seed);
    return 0;
}
