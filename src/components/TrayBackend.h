#pragma once

#include <QIcon>
#include <QPoint>
#include <QString>
#include <functional>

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
    void setMouseSink(MouseSink sink) { m_sink = std::move(sink); }

  protected:
    void raise(Mouse m, QPoint p) const {
        if (m_sink) m_sink(m, p);
    }

  private:
    MouseSink m_sink;
};

}  // namespace kavro
