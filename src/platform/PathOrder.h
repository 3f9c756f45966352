#pragma once

#include <QCollator>
#include <QLocale>
#include <QStringView>

#include "search/PathWalk.h"

namespace kavro {

// The order in which folder paths are listed: alphabetical in the user's collation (the locale's
// rules for accents and punctuation), without regard to case, taken one path component at a time
// (comparePaths) so that a folder's sub-folders follow it directly (C:\Temp, C:\Temp\a,
// C:\Temp2). Digits are compared as characters, not as numbers (d1, d10, d2), as an alphabetical
// order has it. Paths that this order finds equal (they differ only in case, say) fall back to
// their exact text, so every two different paths have a fixed order.
class PathOrder final : public NameCollation {
  public:
    PathOrder();  // the collation of the default locale
    explicit PathOrder(const QLocale& locale);

    // Negative, zero or positive as a sorts before, with or after b.
    int compare(QStringView a, QStringView b) const;
    bool operator()(QStringView a, QStringView b) const { return compare(a, b) < 0; }

    // Two folder names in the locale's collation, case aside.
    int compareNames(std::u16string_view a, std::u16string_view b) const override;

  private:
    QCollator m_collator;
};

}  // namespace kavro
