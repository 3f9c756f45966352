#include "components/PathDisplay.h"

namespace kavro {

namespace {

constexpr char16_t kLeftToRightIsolate = u'\u2066';
constexpr char16_t kFirstStrongIsolate = u'\u2068';
constexpr char16_t kPopDirectionalIsolate = u'\u2069';

bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

}  // namespace

QString displayPath(const QString& path) {
    if (path.isEmpty()) return path;
    QString shown;
    shown.reserve(path.size() + 8);
    shown += QChar(kLeftToRightIsolate);
    qsizetype start = 0;
    while (start <= path.size()) {
        qsizetype end = start;
        while (end < path.size() && !isSeparator(path.at(end))) ++end;
        // A name takes the direction of its first strong letter; its neutral characters (digits,
        // blanks, brackets) stay with it instead of joining the path's direction.
        if (end > start) {
            shown += QChar(kFirstStrongIsolate);
            shown += QStringView(path).mid(start, end - start);
            shown += QChar(kPopDirectionalIsolate);
        }
        if (end < path.size()) shown += path.at(end);
        start = end + 1;
    }
    shown += QChar(kPopDirectionalIsolate);
    return shown;
}

}  // namespace kavro
