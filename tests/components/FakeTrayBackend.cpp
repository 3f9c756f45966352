/*
 * Stands in for a tray host. Each add, modify and remove is logged before its outcome is decided,
 * so failed calls are counted too, while the shown icon state changes only when the preset result
 * is success. The mouse helpers all go through send, which stores the point before raising the
 * action, so a handler asking for cursorPos gets the place of the click.
 */
#include "FakeTrayBackend.h"

#include <algorithm>

namespace kavro {

bool FakeTrayBackend::add(const QIcon& icon, const QString& toolTip) {
    m_calls.append({Op::Add, icon, toolTip});
    if (m_result) {
        m_shown = true;
        m_shownToolTip = toolTip;
    }
    return m_result;
}

bool FakeTrayBackend::modify(const QIcon& icon, const QString& toolTip) {
    m_calls.append({Op::Modify, icon, toolTip});
    // With no icon shown the tooltip stays as it was, yet the call still returns the preset
    // result.
    if (m_result && m_shown) m_shownToolTip = toolTip;
    return m_result;
}

bool FakeTrayBackend::remove() {
    m_calls.append({Op::Remove, QIcon(), QString()});
    if (m_result) {
        m_shown = false;
        m_shownToolTip.clear();
    }
    return m_result;
}

void FakeTrayBackend::send(Mouse m, QPoint at) {
    m_cursor = at;
    raise(m, at);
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
        std::count_if(m_calls.begin(), m_calls.end(), [op](const Call& c) { return c.op == op; }));
}

}  // namespace kavro
