/*
 * Walks two paths in step and lets a case-insensitive collator decide at the first components that
 * differ, with exact text as the tie-break.
 */
#include "platform/PathOrder.h"

namespace kavro {

namespace {

// Paths come in drive form (C:\Data) and, from stored lists, as native paths (/srv/data).
bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

qsizetype componentEnd(QStringView path, qsizetype from) {
    while (from < path.size() && !isSeparator(path[from])) ++from;
    return from;
}

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

PathOrder::PathOrder() { m_collator.setCaseSensitivity(Qt::CaseInsensitive); }

PathOrder::PathOrder(const QLocale& locale) : m_collator(locale) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int PathOrder::compare(QStringView a, QStringView b) const {
    qsizetype i = 0;
    qsizetype j = 0;
    for (;;) {
        const qsizetype endA = componentEnd(a, i);
        const qsizetype endB = componentEnd(b, j);
        // For C:\Temp\a and C:\Temp2 this compares Temp with Temp2, so the separator never enters
        // the collation.
        if (const int c = m_collator.compare(a.sliced(i, endA - i), b.sliced(j, endB - j)))
            return sign(c);
        const bool lastA = endA == a.size();
        const bool lastB = endB == b.size();
        if (lastA || lastB) {
            if (lastA != lastB) return lastA ? -1 : 1;  // a folder before its sub-folders
            break;
        }
        // Neither path has ended, so both ends are separators; after a trailing one the next
        // component is empty.
        i = endA + 1;
        j = endB + 1;
    }
    // C:/a and C:\a also get here, and '/' sorts first.
    return sign(a.compare(b, Qt::CaseSensitive));
}

}  // namespace kavro
