#pragma once

#include <QByteArray>
#include <QString>

namespace kavro {

// The store's view of the folder-name byte codec (index/NameCodec.h) on Qt's types: texts that
// hold escaped bytes are stored as those bytes, so escapedToBytes(bytesToEscaped(b)) == b for
// every byte string.
QString bytesToEscaped(const QByteArray& bytes);
QByteArray escapedToBytes(const QString& text);

// True when the text holds a UTF-16 surrogate that is not part of a valid pair; such texts
// cannot be written as plain INI text.
bool hasLoneSurrogate(const QString& text);

}  // namespace kavro
