#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavro {

// The one lower-casing function of the program: the search edit applies it to what is typed and
// the search applies it to every stored name, so both sides agree byte for byte. ASCII letters are
// mapped exactly; well-formed UTF-8 sequences get the Unicode simple lower-case mapping; bytes
// that are not part of a well-formed sequence are left as they are.
std::string lowerName(std::string_view bytes);

// The same mapping, appended to out (lets a scan reuse one buffer for every name).
void appendLowerName(std::string& out, std::string_view bytes);

// Bytes of the well-formed UTF-8 sequence that starts at bytes[i], or 0 when none starts there
// (the bytes that lowerName leaves as they are).
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t i);

// The lower case of one well-formed character, as lowerName maps it.
char32_t lowerCharacter(char32_t cp);

// The characters that lowerName turns into cp (cp itself among them when it stays as it is), at
// most `room` of them written to forms; returns how many there are in all. None: no name key
// holds cp.
std::size_t upperForms(char32_t cp, char32_t* forms, std::size_t room);

}  // namespace kavro
