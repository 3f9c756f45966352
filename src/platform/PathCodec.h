#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace kavro {

// Folder names are raw bytes. Shown and stored paths are QStrings: well-formed UTF-8 decodes as
// usual and each byte that is not part of a well-formed sequence becomes U+DC80 + (byte - 0x80),
// so toNativeBytes(fromNativeBytes(b)) == b for every byte string.
QString fromNativeBytes(std::string_view bytes);
QByteArray toNativeBytes(const QString& text);

}  // namespace kavro
