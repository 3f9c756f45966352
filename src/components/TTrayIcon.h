#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

class QMenu;

namespace kavro {

class TrayBackend;

// One icon in the notification area while Active, with a tooltip of at most 62 characters.
// Reports left release (OnClick), double click (OnDblClick) and right release (OnRightClick with
// the cursor's screen position). An empty tooltip at activation is sent again once control has
// returned to the event loop, so a tooltip set right after activation is the one shown.
class TTrayIcon final : public QObject {
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(TTrayIcon* sender)>;
    using MouseEvent = std::function<void(TTrayIcon* sender, Qt::MouseButton button,
                                          Qt::KeyboardModifiers shift, int x, int y)>;

    TTrayIcon(TrayBackend* backend, QObject* owner);
    ~TTrayIcon() override;

    bool Active() const { return m_active; }
    void setActive(bool active);
    bool ShowDesigning() const { return false; }
    QIcon Icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    QString ToolTip() const { return m_toolTip; }
    void setToolTip(const QString& text);

    NotifyEvent OnClick;
    NotifyEvent OnDblClick;
    MouseEvent OnRightClick;
    QMenu* PopupMenu = nullptr;  // not owned

private:
    // implementation's choice
    TrayBackend* m_backend;
    bool m_active = false;
    QIcon m_icon;
    QString m_toolTip;
};

}  // namespace kavro
