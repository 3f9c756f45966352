/*
 * Sizes the output buffer and leaves the conversion itself to the codec's append functions, in
 * both directions.
 */
#include "platform/PathCodec.h"

#include <QStringView>

#include "index/NameCodec.h"

namespace kavro {

QString fromNativeBytes(std::string_view bytes) {
    QString out;
    // UTF-8 never takes fewer bytes than the UTF-16 units it yields.
    out.reserve(static_cast<qsizetype>(bytes.size()));
    appendText(out, bytes);
    return out;
}

QByteArray toNativeBytes(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    const QStringView units(text);
    appendBytes(out, std::u16string_view(units.utf16(), static_cast<std::size_t>(units.size())));
    return out;
}

}  // namespace kavro
