#include "window/ControlKit.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "components/LayoutScale.h"
#include "settings/SettingsStore.h"

namespace kavro {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption,
                        const QRect& place, const QString& hint) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    placeControl(button, place);
    // A focused button answers Enter itself; the window presses the default button otherwise.
    button->setAutoDefault(true);
    if (!hint.isEmpty()) button->setToolTip(hint);
    return button;
}

QMenu* newMenu(QWidget* owner, const QString& name) {
    auto* menu = new QMenu(owner);
    menu->setObjectName(name);
    return menu;
}

QAction* addItem(QMenu* menu, const QString& name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

void addSeparator(QMenu* menu, const QString& name) { menu->addSeparator()->setObjectName(name); }

QString slotText(const QStringList& list, int n) {
    return n >= 1 && n <= list.size() ? list.at(n - 1) : QString();
}

QString readAndRepair(SettingsStore& store, const QString& section, const QString& name) {
    const QString value = store.ReadString(section, name, kMissingMarker);
    if (value != kMissingMarker) return value;
    store.WriteString(section, name, QString());
    return QString();
}

}  // namespace kavro
