// Folder-name bytes and texts: every byte string comes back from its text unchanged, and every
// text, once encoded, keeps its bytes through any further round trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/NameCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = kavro::bytesToText(bytes);
    if (kavro::textToBytes(text) != bytes) __builtin_trap();
    if (kavro::bytesToText(kavro::textToBytes(text)) != text) __builtin_trap();

    // The same input read as UTF-16 code units, lone surrogates and all.
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const std::string encoded = kavro::textToBytes(units);
    if (kavro::textToBytes(kavro::bytesToText(encoded)) != encoded) __builtin_trap();
    if (!kavro::hasLoneSurrogate(units) && kavro::bytesToText(encoded) != units) __builtin_trap();
    return 0;
}
