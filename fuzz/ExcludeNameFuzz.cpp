// Folder-name patterns: the matcher agrees with a plain dynamic-programming glob over the same
// characters. Input: pattern, a NUL byte, name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "index/ExcludeRules.h"
#include "index/IndexError.h"
#include "index/NameKey.h"

namespace {

// Splits a string into UTF-8 characters, so that "?" in the reference stands for one character and
// not one byte.
std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = kavro::utf8SequenceLength(s, i);
        // A byte that starts no valid sequence counts as a character of its own, which also keeps
        // the loop moving.
        if (n == 0) n = 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

bool referenceMatch(const std::string& pattern, const std::string& name) {
    const std::vector<std::string_view> p = characters(pattern), n = characters(name);
    // at[j]: the first i pattern characters match the first j name characters.
    std::vector<char> at(n.size() + 1, 0);
    // Before any pattern character is read, only the empty name matches.
    at[0] = 1;
    for (const std::string_view pc : p) {
        std::vector<char> next(n.size() + 1, 0);
        for (std::size_t j = 0; j <= n.size(); ++j) {
            if (pc == "*") {
                // A star matches nothing (at[j]) or takes one more character (next[j - 1]). For
                // "a*" and "abc" the row 0 1 0 0 becomes 0 1 1 1, so the whole name matches.
                next[j] = at[j] || (j > 0 && next[j - 1]);
            } else if (j > 0 && at[j - 1]) {
                next[j] = pc == "?" || pc == n[j - 1];
            }
        }
        at.swap(next);
    }
    return at[n.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    // Skips inputs without a separator or with an empty pattern, and limits the pattern to 64
    // bytes and the name to 255, which keeps the table small.
    if (split == std::string_view::npos || split == 0 || split > 64 || size - split > 256) return 0;
    const std::string_view pattern = input.substr(0, split);
    const std::string_view name = input.substr(split + 1);
    kavro::ExcludeRules rules;
    try {
        rules.addName(pattern);
    } catch (const kavro::IndexError&) {
        // A slash is the only accepted reason for refusing a pattern; any other refusal traps so
        // that the fuzzer records it.
        if (pattern.find('/') == std::string_view::npos) __builtin_trap();
        return 0;
    }
    // Both sides are lowered first, because excludesName is expected to ignore case.
    const bool expected = referenceMatch(kavro::lowerName(pattern), kavro::lowerName(name));
    if (rules.excludesName(name) != expected) __builtin_trap();
    return 0;
}
