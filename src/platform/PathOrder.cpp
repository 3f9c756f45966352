/*
 * Orders paths by handing comparePaths this object as its collation, so that names are compared by
 * compareNames through a QCollator set to ignore case.
 */
#include "platform/PathOrder.h"

namespace kavro {

namespace {

// The view borrows the text's storage and must not outlive it.
std::u16string_view units(QStringView text) {
    return std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size()));
}

}  // namespace

PathOrder::PathOrder() { m_collator.setCaseSensitivity(Qt::CaseInsensitive); }

PathOrder::PathOrder(const QLocale& locale) : m_collator(locale) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int PathOrder::compare(QStringView a, QStringView b) const {
    return comparePaths(units(a), units(b), *this);
}

int PathOrder::compareNames(std::u16string_view a, std::u16string_view b) const {
    return m_collator.compare(QStringView(a.data(), qsizetype(a.size())),
                              QStringView(b.data(), qsizetype(b.size())));
}

}  // namespace kavro
