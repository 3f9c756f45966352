#include "window/ControlKit.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <exception>
#include <new>

#include "components/LayoutScale.h"
#include "components/MessageBoxes.h"
#include "components/PathDisplay.h"
#include "index/IndexError.h"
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

QString shortMenuCaption(const QString& folder, const QFont& font) {
    const QFontMetrics metrics(font);
    return displayPath(metrics.elidedText(folder, Qt::ElideMiddle,
                                          metrics.averageCharWidth() * kMenuCaptionChars));
}

QString slotText(const QStringList& list, int n) {
    // With 10 entries, n = 10 reads index 9, while 0 and 11 give an empty text.
    return n >= 1 && n <= list.size() ? list.at(n - 1) : QString();
}

QString readAndRepair(SettingsStore& store, const QString& section, const QString& name) {
    // The marker as default tells a missing value from one stored empty.
    const QString value = store.ReadString(section, name, kMissingMarker);
    if (value != kMissingMarker) return value;
    store.WriteString(section, name, QString());
    return QString();
}

namespace {
thread_local std::exception_ptr relayed;
}  // namespace

void relaySlot(const std::function<void()>& slot) {
    // The operation has already ended with an error: the slots after the failed one do not run,
    // as the calls after a failed call would not.
    if (relayed) return;
    try {
        slot();
    } catch (...) {
        relayed = std::current_exception();
    }
}

void rethrowRelayed() {
    if (!relayed) return;
    std::exception_ptr error;
    error.swap(relayed);
    std::rethrow_exception(error);
}

void runGuarded(MessageBoxes& boxes, const std::function<void()>& operation) {
    std::exception_ptr error;
    try {
        operation();
        rethrowRelayed();
    } catch (...) {
        error = std::current_exception();
    }
    // An error the operation ended with leaves nothing kept for a later handler.
    relayed = nullptr;
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const StoreError& e) {
        boxes.reportError(e.text());
    } catch (const IndexError& e) {
        boxes.reportError(QString::fromStdString(e.what()));
    } catch (const std::bad_alloc&) {
        boxes.reportError(QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        // Anything else would end the program from inside the event loop.
        boxes.reportError(QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace kavro
