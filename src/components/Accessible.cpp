/*
 * Adds accessibility behaviour to existing widgets without subclassing them. Small helper objects,
 * parented to the control and so deleted with it, hold a press callback or watch the tooltip. When
 * Qt asks for a control's interface, an installed factory looks for the press helper and wraps
 * Qt's interface; a press then goes from the wrapper to the helper and through a zero timer to the
 * callback. The helper must exist before the interface is made.
 */
#include "components/Accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace kavro {

namespace {

const char kPressName[] = "kavroPressAction";

// Holds a control's press action; a child of the control, found by its object name.
class PressAction final : public QObject {
  public:
    PressAction(QWidget* control, std::function<void()> press)
        : QObject(control), m_press(std::move(press)) {
        setObjectName(QLatin1String(kPressName));
    }
    void trigger() {
        // With this object as the timer's context, a press still waiting is dropped if the control
        // is destroyed first.
        QTimer::singleShot(0, this, [this] { m_press(); });
    }

  private:
    std::function<void()> m_press;
};

// PressAction has no Q_OBJECT, so the name alone identifies it and must stay unique. Searching
// direct children only keeps a container from taking over the action of a control inside it.
PressAction* pressActionOf(QObject* object) {
    return object->findChild<PressAction*>(QLatin1String(kPressName), Qt::FindDirectChildrenOnly);
}

// Qt's own interface of the control, with a press action added. Everything else (the items of a
// list, its table and selection) is Qt's.
class WithPressAction final : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    // The inner interface must not be null, since the forwarding calls don't check it. It stays
    // owned by Qt's accessibility cache and is not deleted here.
    explicit WithPressAction(QAccessibleInterface* inner) : m_inner(inner) {}

    bool isValid() const override { return m_inner->isValid(); }
    QObject* object() const override { return m_inner->object(); }
    QWindow* window() const override { return m_inner->window(); }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        return m_inner->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return m_inner->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return m_inner->childAt(x, y); }
    QAccessibleInterface* parent() const override { return m_inner->parent(); }
    QAccessibleInterface* child(int index) const override { return m_inner->child(index); }
    int childCount() const override { return m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return m_inner->indexOfChild(child);
    }
    QString text(QAccessible::Text t) const override { return m_inner->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QAccessible::State state() const override { return m_inner->state(); }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return m_inner->interface_cast(type);
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction()) return;
        if (PressAction* press = pressActionOf(object())) press->trigger();
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        return name == pressAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

  private:
    QAccessibleInterface* m_inner;
};

// Set while the factory queries the same object again, so that the nested call declines instead of
// recursing without end.
bool g_askingQt = false;

QAccessibleInterface* pressActionFactory(const QString&, QObject* object) {
    // Returning null lets Qt try its next factory, so controls without a helper keep their usual
    // interface.
    if (g_askingQt || !object || !pressActionOf(object)) return nullptr;
    // Qt's interface for the control, made by the factories after this one.
    g_askingQt = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    g_askingQt = false;
    return inner ? new WithPressAction(inner) : nullptr;
}

// Follows the control's hint: its placeholder is not read, any other hint is.
class HintWatch final : public QObject {
  public:
    // The tooltip present now becomes the placeholder, so set it beforehand. The direct call to
    // follow() is needed because that tooltip sends no further change event.
    explicit HintWatch(QWidget* control) : QObject(control), m_placeholder(control->toolTip()) {
        control->installEventFilter(this);
        follow(control);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTipChange) follow(static_cast<QWidget*>(watched));
        return false;
    }

  private:
    // With placeholder "SearchString" and name "Search", the description is "Search"; a tooltip
    // "/home" clears it, and returning to "SearchString" restores it. A name changed in between is
    // picked up only at the next tooltip change.
    void follow(QWidget* control) {
        if (control->toolTip() != m_placeholder) {
            control->setAccessibleDescription(QString());  // Qt then reads the hint
            return;
        }
        QString name = control->accessibleName();
        if (name.isEmpty())
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                name = button->text().remove(QLatin1Char('&'));
        control->setAccessibleDescription(name);
    }
    QString m_placeholder;
};

}  // namespace

void nameByLabel(QLabel* label, QWidget* control) {
    label->setBuddy(control);
    QString name = label->text().trimmed();
    name.remove(QLatin1Char('&'));
    // For example, " &Named: " is trimmed, loses its ampersand and then its colon, giving "Named".
    // Later changes to the label's text are not followed.
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    control->setAccessibleName(name);
}

// Call this once per control, because the lookup returns a single helper. The static initialiser
// installs the factory on the first call only.
void offerPressAction(QWidget* control, std::function<void()> press) {
    static const bool installed = (QAccessible::installFactory(pressActionFactory), true);
    Q_UNUSED(installed);
    new PressAction(control, std::move(press));
    // An interface Qt made before (naming the control makes one) is dropped; the next one asked
    // for carries the action.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(control))
        if (!made->actionInterface() || !made->actionInterface()->actionNames().contains(
                                            QAccessibleActionInterface::pressAction()))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void quietPlaceholderHint(QWidget* control) { new HintWatch(control); }

}  // namespace kavro
