#include "FakeTrayBackend.h"

namespace kavro::test {

bool FakeTrayBackend::add(const QIcon&, const QString& tip) {
    calls << QStringLiteral("add");
    if (succeed) {
        shown = true;
        toolTip = tip;
    }
    return succeed;
}

bool FakeTrayBackend::modify(const QIcon&, const QString& tip) {
    calls << QStringLiteral("modify");
    if (succeed) toolTip = tip;
    return succeed;
}

bool FakeTrayBackend::remove() {
    calls << QStringLiteral("remove");
    shown = false;
    return succeed;
}

}  // namespace kavro::test
