#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace kavro {

// Folder-name bytes as QStrings and back, by the program's one codec (index/NameCodec.h): bytes
// that are not well-formed UTF-8 travel as U+DC80..U+DCFF, so
// toNativeBytes(fromNativeBytes(b)) == b for every byte string.
QString fromNativeBytes(std::string_view bytes);
QByteArray toNativeBytes(const QString& text);
// toNativeBytes as a std::string, for the Qt-free rules.
std::string toNativeString(const QString& text);

// The text with the index's own lower-case mapping (index/NameKey.h, lowerName) applied to its
// bytes, so that typed text and the name keys of a search agree byte for byte.
QString loweredText(const QString& text);

}  // namespace kavro
