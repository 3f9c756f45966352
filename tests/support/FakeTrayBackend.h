#pragma once

#include <QStringList>
#include <functional>

class QAction;
class QMenu;

#include "components/TrayBackend.h"

namespace kavro::test {

// A notification area that records what is asked of it and lets a test raise mouse actions.
class FakeTrayBackend final : public TrayBackend {
  public:
    bool add(const QIcon&, const QString& toolTip) override;
    bool modify(const QIcon&, const QString& toolTip) override;
    bool remove() override;
    QPoint cursorPos() const override { return cursor; }
    bool activationOnly() const override { return activation; }
    void setMenu(QMenu* offered) override { menu = offered; }
    bool showsMenu() const override { return hostShowsMenu; }

    // Raises the mouse action. A right click while a menu is offered and hostShowsMenu is set
    // shows that menu as Qt does: aboutToShow, the user's choice (chooseInMenu, may give
    // nullptr), aboutToHide, and only then the chosen item's trigger.
    void mouse(Mouse m, QPoint p) const;

    bool shown = false;
    QString toolTip;
    QStringList calls;  // "add", "modify", "remove" in order
    QPoint cursor{100, 200};
    bool activation = false;
    bool succeed = true;
    QMenu* menu = nullptr;  // the menu offered to the host
    bool hostShowsMenu = true;
    std::function<QAction*(QMenu*)> chooseInMenu;
};

}  // namespace kavro::test
