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

    virtual ~TrayBackend() = default;
    virtual bool add(const QIcon& icon, const QString& toolTip) = 0;
    virtual bool modify(const QIcon& icon, const QString& toolTip) = 0;
    virtual bool remove() = 0;
    virtual QPoint cursorPos() const = 0;
    // True when the host only reports a single "activate" (StatusNotifierItem); the component
    // then maps the activation to its double-click event.
    virtual bool activationOnly() const = 0;
    // Offers the menu of a right click to the host (nullptr withdraws it). A host that shows
    // menus itself presents it on its own; the owner still sees the right click.
    virtual void setMenu(QMenu* menu) { (void)menu; }
    // True when a right click on the icon has already shown the offered menu.
    virtual bool showsMenu() const { return false; }
    void setMouseSink(MouseSink sink) { m_sink = std::move(sink); }

  protected:
    void raise(Mouse m, QPoint p) const {
        if (m_sink) m_sink(m, p);
    }

  private:
    MouseSink m_sink;
};

}  // namespace kavro
