#pragma once

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>

class QMenu;

#include "components/TrayBackend.h"

namespace kavro {

// A notification area for tests: records every add / modify / remove with the icon and tooltip
// it carried, and raises mouse actions as a tray host would.
class FakeTrayBackend final : public TrayBackend {
  public:
    enum class Op { Add, Modify, Remove };
    struct Call {
        Op op;
        QIcon icon;
        QString toolTip;
    };

    bool add(const QIcon& icon, const QString& toolTip) override;
    bool modify(const QIcon& icon, const QString& toolTip) override;
    bool remove() override;
    QPoint cursorPos() const override { return m_cursor; }
    bool activationOnly() const override { return m_statusNotifier; }
    void setMenu(QMenu* menu) override { m_menu = menu; }
    bool showsMenu() const override { return m_showsMenu; }

    // Pretend to be a StatusNotifierItem host (single activation, no double click).
    void setStatusNotifierHost(bool on) { m_statusNotifier = on; }
    // Pretend to be a host that shows the offered menu itself on a right click.
    void setShowsMenu(bool on) { m_showsMenu = on; }
    QMenu* offeredMenu() const { return m_menu; }
    // Results the next calls return (a failing host).
    void setResult(bool ok) { m_result = ok; }

    // Mouse actions; each moves the cursor to the given point first.
    void click(QPoint at = {});        // left release
    void doubleClick(QPoint at = {});  // XEmbed sequence: release, double click, release
    void rightClick(QPoint at = {});   // right release
    void activate(QPoint at = {});     // a StatusNotifierItem host's primary activation
    void send(Mouse m, QPoint at = {});

    const QList<Call>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // Whether an icon is in the fake tray now, and the tooltip it shows.
    bool shown() const { return m_shown; }
    QString shownToolTip() const { return m_shownToolTip; }
    int count(Op op) const;

  private:
    QList<Call> m_calls;
    QPoint m_cursor;
    bool m_statusNotifier = false;
    bool m_showsMenu = false;
    QMenu* m_menu = nullptr;
    bool m_result = true;
    bool m_shown = false;
    QString m_shownToolTip;
};

}  // namespace kavro
