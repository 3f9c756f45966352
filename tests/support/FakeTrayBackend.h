#pragma once

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>
#include <functional>

class QAction;
class QMenu;

#include "components/TrayBackend.h"

namespace kavro::test {

// A notification area that records what is asked of it and raises mouse actions as a tray host
// would.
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
    QPoint cursorPos() const override { return cursor; }
    bool activationOnly() const override { return activation; }
    void setMenu(QMenu* offered) override { menu = offered; }
    bool showsMenu() const override { return hostShowsMenu; }

    // Raises the mouse action. A right click while a menu is offered and hostShowsMenu is set
    // shows that menu as Qt does: aboutToShow, the user's choice (chooseInMenu, may give
    // nullptr), aboutToHide, and only then the chosen item's trigger.
    void mouse(Mouse m, QPoint p) const;
    // The same after moving the cursor to at.
    void click(QPoint at = {});        // left release
    void doubleClick(QPoint at = {});  // as XEmbed reports it: release, double click, release
    void rightClick(QPoint at = {});   // right release
    void activate(QPoint at = {});     // a StatusNotifierItem host's single activation
    void send(Mouse m, QPoint at = {});

    int count(Op op) const;
    // A notification area appears on the desktop or goes away.
    void announce(bool available) const { raiseAvailability(available); }

    QList<Call> calls;   // every add, modify and remove with the icon and tooltip it carried
    bool shown = false;  // an icon is in the tray now
    QString toolTip;     // the tooltip it shows
    QPoint cursor{100, 200};
    bool activation = false;  // a StatusNotifierItem host: single activation, no double click
    bool succeed = true;      // what add, modify and remove report (false: a failing host)
    QMenu* menu = nullptr;    // the menu offered to the host
    bool hostShowsMenu = true;
    std::function<QAction*(QMenu*)> chooseInMenu;
};

}  // namespace kavro::test
