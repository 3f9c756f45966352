#include "FakeTrayBackend.h"

#include <QAction>
#include <QMenu>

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

void FakeTrayBackend::mouse(Mouse m, QPoint p) const {
    QAction* chosen = nullptr;
    const bool showMenu = m == Mouse::RightUp && menu && hostShowsMenu;
    if (showMenu) {
        emit menu->aboutToShow();
        if (chooseInMenu) chosen = chooseInMenu(menu);
        emit menu->aboutToHide();
    }
    raise(m, p);
    if (chosen) chosen->trigger();
}

bool FakeTrayBackend::remove() {
    calls << QStringLiteral("remove");
    shown = false;
    return succeed;
}

}  // namespace kavro::test
