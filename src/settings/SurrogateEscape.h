#pragma once

#include <QByteArray>
#include <QString>

namespace kavro {

// The store's copy of the folder-name byte codec: well-formed UTF-8 decodes as usual and each
// byte that is not part of a well-formed sequence becomes U+DC80 + (byte - 0x80). Encoding turns
// U+DC80..U+DCFF back into their bytes and everything else into UTF-8, so
// escapedToBytes(bytesToEscaped(b)) == b for every byte string.
QString bytesToEscaped(const QByteArray& bytes);
QByteArray escapedToBytes(const QString& text);

// True when the text holds a UTF-16 surrogate that is not part of a valid pair; such texts
// cannot be written as plain INI text.
bool hasLoneSurrogate(const QString& text);

}  // namespace kavro
