/*
 * Converts between QString and native path bytes by appending to a buffer reserved up front;
 * lower-casing goes through the bytes and back.
 */
#include "platform/PathCodec.h"

#include <QStringView>

#include "index/NameKey.h"
#include "text/NameCodec.h"

namespace kavro {

QString fromNativeBytes(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    appendText(out, bytes);
    return out;
}

QByteArray toNativeBytes(const QString& text) {
    QByteArray out;
    // The reserve is a first estimate, not a limit: é is one UTF-16 unit but two UTF-8 bytes, so
    // the buffer may still grow.
    out.reserve(text.size());
    const QStringView units(text);
    appendBytes(out, std::u16string_view(units.utf16(), static_cast<std::size_t>(units.size())));
    return out;
}

std::string toNativeString(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const QStringView units(text);
    appendBytes(out, std::u16string_view(units.utf16(), static_cast<std::size_t>(units.size())));
    return out;
}

QString loweredText(const QString& text) {
    const QByteArray bytes = toNativeBytes(text);
    return fromNativeBytes(lowerName(std::string_view(bytes.constData(), bytes.size())));
}

}  // namespace kavro
