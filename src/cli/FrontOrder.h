#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kavro {

// The result list's order, for the front program: one component at a time ("\" and "/" end
// one), without regard to case, a folder before its sub-folders, then the exact text. Components
// compare by the collation in force: the C locale's, or for the languages listed below, whose
// collation orders printable ASCII as the common Unicode order does, that order. Every other
// collation, and those languages' order of anything outside printable ASCII, only the full
// program has.

enum class HitCollation {
    C,     // the C locale
    Root,  // a language of kRootOrderLanguages: printable ASCII in the common Unicode order
    Other,
};

// The languages whose collation orders printable ASCII (case aside) as the common Unicode
// order does: no contractions (Czech "ch", Danish "aa"), no moved letters (Lithuanian "y",
// Estonian "z") and no dotless i among them.
inline constexpr const char* kRootOrderLanguages[] = {
    "bg", "ca", "de", "el", "en", "es", "fi", "fr", "he", "id", "it",
    "ja", "ko", "nl", "pl", "pt", "ro", "ru", "sv", "uk", "vi", "zh"};

// The collation in force: LC_ALL, else LC_COLLATE, else LANG; none of them set is the C locale.
HitCollation hitCollation();

// Thrown when the order of two paths turns on letters outside ASCII that differ: their case
// folding decides, which only the full program knows.
struct UndecidedOrder : std::runtime_error {
    UndecidedOrder() : std::runtime_error("undecided order") {}
};

// a before b, for folder-name bytes in drive form, in the C locale; throws UndecidedOrder.
bool cPathBefore(const std::string& a, const std::string& b);

// a before b in the common Unicode order (a Root language); throws UndecidedOrder when either
// holds a byte outside printable ASCII (a control character is ignored by that order, a letter
// outside ASCII is the full program's).
bool rootPathBefore(const std::string& a, const std::string& b);

// The same two for paths already turned into text (bytesToText), for a sort that turns each path
// once rather than at every comparison.
bool cTextPathBefore(const std::u16string& a, const std::u16string& b);
bool rootTextPathBefore(const std::u16string& a, const std::u16string& b);

}  // namespace kavro
