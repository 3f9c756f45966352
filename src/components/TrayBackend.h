#pragma once

#include <QIcon>
#include <QPoint>
#include <QString>
#include <functional>

class QMenu;

namespace kavro {

// The notification-area service under TTrayIcon: add, modify and delete one icon, and deliver
// mouse actions over it. Production uses QSystemTrayIcon; tests use a fake that records calls.
class TrayBackend {
  public:
    enum class Mouse { LeftUp, LeftDoubleClick, RightUp, Other };
    // Raised by the backend for every mouse action, with the cursor's screen position.
    using MouseSink = std::function<void(Mouse, QPoint)>;
    // Raised when a notification area appears on the desktop or goes away.
    using AvailabilitySink = std::function<void(bool available)>;

    virtual ~TrayBackend() = default;
    virtual bool add(const QIcon& icon, const QString& toolTip) = 0;
    virtual bool modify(const QIcon& icon, const QString& toolTip) = 0;
    virtual bool remove() = 0;
    virtual QPoint cursorPos() const = 0;
    // True when the host only reports a single "activate" (StatusNotifierItem); the component
    // then maps the activation to its double-click event.
    virtual bool activationOnly() const = 0;
    // Whether the desktop has a notification area that can show the icon now.
    virtual bool available() const { return true; }
    // Offers the menu of a right click to the host (nullptr withdraws it). A host that shows
    // menus itself presents it on its own; the owner still sees the right click.
    virtual void setMenu(QMenu* menu) { (void)menu; }
    // True when a right click on the icon has already shown the offered menu.
    virtual bool showsMenu() const { return false; }
    // The caption of a menu item that shows TEXT exactly as written. A menu drawn by Qt reads
    // '&' as its mnemonic marker; a menu the host draws from the bus (dbusmenu) reads '_'.
    virtual QString menuText(const QString& text) const {
        QString escaped = text;
        return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    }
    void setMouseSink(MouseSink sink) { m_sink = std::move(sink); }
    void setAvailabilitySink(AvailabilitySink sink) { m_availabilitySink = std::move(sink); }

  protected:
    void raise(Mouse m, QPoint p) const {
        if (m_sink) m_sink(m, p);
    }
    void raiseAvailability(bool available) const {
        if (m_availabilitySink) m_availabilitySink(available);
    }

  private:
    MouseSink m_sink;
    AvailabilitySink m_availabilitySink;
};

}  // namespace kavro
