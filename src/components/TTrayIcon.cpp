#include "components/TTrayIcon.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace kavro {

namespace {

// The first kMaxToolTip UTF-16 units, one fewer when the cut would split a surrogate pair.
QString cutToolTip(const QString& text) {
    if (text.size() <= TTrayIcon::kMaxToolTip) return text;
    int n = TTrayIcon::kMaxToolTip;
    // With a high surrogate at index 61, a 70-unit text is cut to 61 units instead of 62.
    if (text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

}  // namespace

TTrayIcon::TTrayIcon(TrayBackend* backend, QObject* owner) : QObject(owner), m_backend(backend) {
    m_backend->setMouseSink([this](TrayBackend::Mouse m, QPoint p) { handleMouse(m, p); });
    m_backend->setAvailabilitySink([this](bool available) {
        if (m_onAvailabilityChanged) m_onAvailabilityChanged(available);
    });
}

TTrayIcon::TTrayIcon(std::unique_ptr<TrayBackend> backend, QObject* owner)
    : TTrayIcon(backend.get(), owner) {
    // Moving the pointer leaves the backend at the same address, so the m_backend set by the
    // delegated constructor stays valid.
    m_ownedBackend = std::move(backend);
}

TTrayIcon::~TTrayIcon() {
    if (m_active) DeleteIcon();
    if (m_popupMenu) m_backend->setMenu(nullptr);
    m_backend->setMouseSink({});
    m_backend->setAvailabilitySink({});
}

void TTrayIcon::setActive(bool active) {
    if (active == m_active) return;
    // Set whatever AddIcon() returns: Active() stays true even when the backend reports failure.
    m_active = active;
    if (active)
        AddIcon();
    else
        DeleteIcon();
}

QMenu* TTrayIcon::PopupMenu() const { return m_popupMenu; }

void TTrayIcon::setPopupMenu(QMenu* menu) {
    m_popupMenu = menu;
    m_backend->setMenu(menu);
}

void TTrayIcon::setIcon(const QIcon& icon) {
    // Copies of one QIcon share a key and are skipped; an icon built anew from the same picture is
    // sent.
    if (icon.cacheKey() == m_icon.cacheKey()) return;
    m_icon = icon;
    ModifyIcon();
}

void TTrayIcon::setToolTip(const QString& text) {
    // An unchanged text is still sent, which AddIcon()'s deferred call relies on.
    m_toolTip = cutToolTip(text);
    ModifyIcon();
}

bool TTrayIcon::AddIcon() {
    const bool ok = m_backend->add(m_icon, m_toolTip);
    // Owners often activate first and set the tooltip in the same handler; send whatever
    // tooltip is current once that handler has returned to the event loop.
    if (m_toolTip.isEmpty()) QTimer::singleShot(0, this, [this] { setToolTip(m_toolTip); });
    return ok;
}

bool TTrayIcon::ModifyIcon() {
    if (!m_active) return true;
    return m_backend->modify(m_icon, m_toolTip);
}

bool TTrayIcon::DeleteIcon() { return m_backend->remove(); }

void TTrayIcon::handleMouse(TrayBackend::Mouse mouse, QPoint cursor) {
    switch (mouse) {
        case TrayBackend::Mouse::LeftUp:
            if (m_backend->activationOnly()) {
                if (m_onDblClick) m_onDblClick(this);
            } else if (m_onClick) {
                m_onClick(this);
            }
            break;
        case TrayBackend::Mouse::LeftDoubleClick:
            if (m_onDblClick) m_onDblClick(this);
            break;
        case TrayBackend::Mouse::RightUp:
            HandleRightClick(cursor);
            break;
        case TrayBackend::Mouse::Other:
            break;
    }
}

void TTrayIcon::HandleRightClick(QPoint cursor) {
    if (m_popupMenu && !m_backend->showsMenu()) {
        // With no window of the program to open from, a menu on Wayland is a window of its
        // own; a fixed size makes a tiling compositor float it instead of filling the screen.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            m_popupMenu->setFixedSize(m_popupMenu->sizeHint());
        m_popupMenu->popup(cursor);
    }
    if (m_onRightClick)
        m_onRightClick(this, Qt::RightButton, Qt::NoModifier, cursor.x(), cursor.y());
}

}  // namespace kavro
