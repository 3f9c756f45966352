/*
 * Imitates a tray for tests: requests are logged even when succeed is false, but then the icon
 * state and tooltip stay as they were. The click helpers go through send, which moves the cursor
 * before the event is raised, so a handler that asks for the position gets the click's point.
 */
#include "FakeTrayBackend.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace kavro::test {

bool FakeTrayBackend::add(const QIcon& icon, const QString& tip) {
    calls.append({Op::Add, icon, tip});
    if (succeed) {
        shown = true;
        toolTip = tip;
    }
    return succeed;
}

bool FakeTrayBackend::modify(const QIcon& icon, const QString& tip) {
    calls.append({Op::Modify, icon, tip});
    // Without an icon the call still reports success, but no tooltip is kept.
    if (succeed && shown) toolTip = tip;
    return succeed;
}

bool FakeTrayBackend::remove() {
    calls.append({Op::Remove, QIcon(), QString()});
    if (succeed) {
        shown = false;
        toolTip.clear();
    }
    return succeed;
}

void FakeTrayBackend::mouse(Mouse m, QPoint p) const {
    QAction* chosen = nullptr;
    const bool showMenu = m == Mouse::RightUp && menu && hostShowsMenu;
    if (showMenu) {
        emit menu->aboutToShow();
        // Chosen after aboutToShow, so items that a handler adds or changes there can be picked.
        if (chooseInMenu) chosen = chooseInMenu(menu);
        emit menu->aboutToHide();
    }
    // Handlers run before the trigger, so they must not delete the chosen action.
    raise(m, p);
    if (chosen) chosen->trigger();
}

void FakeTrayBackend::send(Mouse m, QPoint at) {
    cursor = at;
    mouse(m, at);
}

void FakeTrayBackend::click(QPoint at) { send(Mouse::LeftUp, at); }

void FakeTrayBackend::doubleClick(QPoint at) {
    send(Mouse::LeftUp, at);
    send(Mouse::LeftDoubleClick, at);
    send(Mouse::LeftUp, at);
}

void FakeTrayBackend::rightClick(QPoint at) { send(Mouse::RightUp, at); }

void FakeTrayBackend::activate(QPoint at) { send(Mouse::LeftUp, at); }

int FakeTrayBackend::count(Op op) const {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [op](const Call& c) { return c.op == op; }));
}

}  // namespace kavro::test
