/*
 * Adapts the folder-name codec to Qt's strings and byte arrays.
 */
#include "settings/SurrogateEscape.h"

#include "platform/PathCodec.h"
#include "text/NameCodec.h"

namespace kavro {

QString bytesToEscaped(const QByteArray& bytes) {
    return fromNativeBytes(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QByteArray escapedToBytes(const QString& text) { return toNativeBytes(text); }

bool hasLoneSurrogate(const QString& text) {
    const QStringView units(text);
    // The view type selects the codec's overload; passing text again would recurse forever.
    return hasLoneSurrogate(
        std::u16string_view(units.utf16(), static_cast<std::size_t>(units.size())));
}

}  // namespace kavro
