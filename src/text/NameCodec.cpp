/*
 * Wraps the header's appending templates to return new strings, and scans for unpaired surrogates.
 */
#include "text/NameCodec.h"

namespace kavro {

std::u16string bytesToText(std::string_view bytes) {
    std::u16string text;
    // One unit per byte is the most: four bytes make a pair.
    text.reserve(bytes.size());
    appendText(text, bytes);
    return text;
}

std::string textToBytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    appendBytes(bytes, text);
    return bytes;
}

bool hasLoneSurrogate(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Skips the low half, which would otherwise count as lone.
            ++i;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            return true;
        }
    }
    return false;
}

}  // namespace kavro
