// The whole answer to a search, from an index in memory: both kinds of input, the hit limit, the
// exact flags from the name keys and the order asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/IndexView.h"
#include "index/RecordFormat.h"
#include "search/PathWalk.h"
#include "search/SearchAnswer.h"

namespace kavro {
namespace {

// ASCII letters folded, code units otherwise.
class FoldedAscii final : public NameCollation {
  public:
    int compareNames(std::u16string_view a, std::u16string_view b) const override {
        auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c; };
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
        return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
    }
};

// C:\ and its sub-folders of these names; "Old" holds one more "Letters".
std::vector<unsigned char> indexOf(const std::vector<std::string>& names) {
    std::string bytes;
    appendRecord(bytes, "C:\\", -1);
    for (const std::string& name : names) appendRecord(bytes, name, 0);
    const auto old = int32_t(bytes.size());
    appendRecord(bytes, "Old", 0);
    appendRecord(bytes, "Letters", old);
    return {bytes.begin(), bytes.end()};
}

struct Case {
    const char* text;
    bool full;
    SearchInput input;
    HitOrder order;
    SearchOutcome outcome;
    std::vector<std::string> paths;
    std::vector<bool> exact;
};

TEST(SearchAnswer, NeedlesAndWordsInEveryOutcome) {
    using enum SearchOutcome;
    const auto needle = SearchInput::Needle, words = SearchInput::Words;
    const auto paths = HitOrder::Paths, best = HitOrder::ExactFirst;
    const std::vector<unsigned char> bytes =
        indexOf({"Old Letters", "letters2", "a\\b", "xa\\by", "My Letters", "Letters"});
    const IndexView index(bytes.data(), bytes.size());
    const Case cases[] = {
        // One exact name opens at once when typed, and is listed when it came as words.
        {"LETTERS2", false, needle, paths, OpenAtOnce, {"C:\\letters2"}, {1}},
        {"letters2", false, words, paths, Listed, {"C:\\letters2"}, {1}},
        {"LETTERS", false, needle, paths, Listed, {"C:\\Letters", "C:\\Old\\Letters"}, {1, 1}},
        {"my letters", false, needle, paths, OpenAtOnce, {"C:\\My Letters"}, {1}},
        {"letters   my", false, words, paths, Listed, {"C:\\My Letters"}, {0}},
        {"old letters", false, words, paths, Listed, {"C:\\Old Letters"}, {1}},
        {"letters old", false, words, paths, Listed, {"C:\\Old Letters"}, {0}},
        {"letters old", false, needle, paths, NothingFound, {}, {}},
        {"lett old old", true, words, paths, Listed, {"C:\\Old Letters"}, {0}},
        // A backslash in a name is part of the name: exact by its key, not by its path's tail.
        {"a\\b", true, needle, best, Listed, {"C:\\a\\b", "C:\\xa\\by"}, {1, 0}},
        {"a\\b", true, words, best, Listed, {"C:\\a\\b", "C:\\xa\\by"}, {1, 0}},
        // Full search: every hit; best first puts the exact names before the list's order.
        {"letters",
         true,
         needle,
         paths,
         Listed,
         {"C:\\Letters", "C:\\letters2", "C:\\My Letters", "C:\\Old\\Letters", "C:\\Old Letters"},
         {1, 0, 0, 1, 0}},
        {"letters",
         true,
         words,
         best,
         Listed,
         {"C:\\Letters", "C:\\Old\\Letters", "C:\\letters2", "C:\\My Letters", "C:\\Old Letters"},
         {1, 1, 0, 0, 0}},
        {"C:\\Old Letters", false, words, paths, TypedPath, {}, {}},
        {"", false, needle, paths, Empty, {}, {}},
        {"   ", false, words, paths, Empty, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SearchQuery query{c.text, c.full, c.input, c.order};
        const SearchAnswer answer = answerSearch(index, nullptr, query, FoldedAscii());
        ASSERT_EQ(answer.outcome, c.outcome);
        if (c.outcome == TypedPath) EXPECT_EQ(answer.typedPath, c.text);
        std::vector<std::string> got;
        std::vector<bool> exact;
        for (const SearchHit& hit : answer.hits) {
            got.push_back(hit.path);
            exact.push_back(hit.exact);
        }
        EXPECT_EQ(got, c.paths);
        EXPECT_EQ(exact, c.exact);
    }
}

TEST(SearchAnswer, TheHundredthHitStopsBothKindsOfSearch) {
    for (const int count : {99, 100}) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back("many " + std::to_string(1000 + i));
        const std::vector<unsigned char> bytes = indexOf(names);
        const IndexView index(bytes.data(), bytes.size());
        for (const SearchInput input : {SearchInput::Needle, SearchInput::Words}) {
            const SearchAnswer answer =
                answerSearch(index, nullptr, SearchQuery{"many 1", true, input}, FoldedAscii());
            EXPECT_EQ(answer.outcome,
                      count == 100 ? SearchOutcome::TooMany : SearchOutcome::Listed);
            EXPECT_EQ(answer.hits.size(), count == 100 ? 0u : 99u);
        }
    }
}

}  // namespace
}  // namespace kavro
