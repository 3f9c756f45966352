/*
 * Builds two popup menus of numbered folders with the buttons that open them, plus a button that
 * asks before requesting an emptied history. The items are made once, hidden, and showHistory and
 * showPermanent later only retext, show or hide them. A choice goes out as a signal carrying the
 * slot number, not the folder, so the receiver looks the folder up in its own list.
 */
#include "window/HistoryMenus.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "components/MessageBoxes.h"
#include "components/PathDisplay.h"
#include "window/ControlKit.h"
#include "window/MenuCommands.h"

namespace kavro {

namespace {
// Slots count from 1, so popup[11] and ppopup[6] leave index 0 null; raising a count here needs a
// larger array in the header.
constexpr int kHistorySlots = 10;
constexpr int kPermanentSlots = 5;

// "&N folder": the slot's number as mnemonic, the folder shown as written ('&' is the menus'
// mnemonic marker, so a '&' of the folder is doubled).
QString numberedCaption(int number, const QString& folder, const QFont& font) {
    // Shortened before the '&' is doubled, so the cut cannot split a doubled pair. With number 3,
    // a folder R&D that needs no shortening becomes "&3 R&&D" and is displayed as "3 R&D".
    QString shown = shortMenuCaption(folder, font);
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QStringLiteral("&") + QString::number(number) + QLatin1Char(' ') + shown;
}
}  // namespace

HistoryMenus::HistoryMenus(QWidget& window, MessageBoxes& boxes, MenuCommands& commands)
    : m_window(window), m_boxes(boxes), m_commands(commands) {
    Button6 = makeButton(&window, "Button6", QStringLiteral("&History"), QRect(352, 8, 73, 17),
                         QStringLiteral("Show History"));
    Button7 = makeButton(&window, "Button7", QStringLiteral("&PHistory"), QRect(352, 32, 73, 17),
                         QStringLiteral("Show PHistory"));
    butClearHistory = makeButton(&window, "butClearHistory", QStringLiteral("Clear History"),
                                 QRect(432, 8, 81, 17));

    PopupMenu1 = newMenu(&window, QStringLiteral("PopupMenu1"));
    for (int n = 1; n <= kHistorySlots; ++n) {
        popup[n] = addItem(PopupMenu1, QStringLiteral("popup%1").arg(n), QString());
        popup[n]->setVisible(false);
        // n is captured by value, so each item keeps its own slot number after the loop has ended.
        commands.bind(popup[n], [this, n] {
            emit historyChosen(n);
            rethrowRelayed();
        });
    }
    PopupMenu2 = newMenu(&window, QStringLiteral("PopupMenu2"));
    for (int n = 1; n <= kPermanentSlots; ++n) {
        ppopup[n] = addItem(PopupMenu2, QStringLiteral("ppopup%1").arg(n), QString());
        ppopup[n]->setVisible(false);
        commands.bind(ppopup[n], [this, n] {
            emit permanentChosen(n);
            rethrowRelayed();
        });
    }

    auto guarded = [this](void (HistoryMenus::*handler)()) {
        return [this, handler] { runGuarded(m_boxes, [this, handler] { (this->*handler)(); }); };
    };
    connect(Button6, &QPushButton::clicked, this, guarded(&HistoryMenus::Button6Click));
    connect(Button7, &QPushButton::clicked, this, guarded(&HistoryMenus::Button7Click));
    connect(butClearHistory, &QPushButton::clicked, this,
            guarded(&HistoryMenus::butClearHistoryClick));
}

void HistoryMenus::showHistory(const QStringList& entries) {
    for (int n = 1; n <= kHistorySlots; ++n) {
        popup[n]->setVisible(false);
        const QString folder = slotText(entries, n);
        // An empty slot is skipped rather than ending the loop, so entries after a gap still
        // appear.
        if (folder.isEmpty()) continue;
        // The caption counts from 0 while the signal counts from 1: entry 1 reads "0" and entry 10
        // reads "9", which keeps every mnemonic a single, distinct digit.
        popup[n]->setText(numberedCaption(n - 1, folder, PopupMenu1->font()));
        popup[n]->setVisible(true);
    }
}

void HistoryMenus::showPermanent(const QStringList& permanent) {
    for (int n = 1; n <= kPermanentSlots; ++n) {
        const QString folder = slotText(permanent, n);
        if (!folder.isEmpty()) ppopup[n]->setText(numberedCaption(n, folder, PopupMenu2->font()));
        ppopup[n]->setVisible(!folder.isEmpty());
    }
}

void HistoryMenus::Button6Click() {
    const QRect frame = m_window.frameGeometry();
    m_commands.popup(PopupMenu1, QPoint(frame.left() + 40, frame.top() + 30));
    emit activateRequested();
}

void HistoryMenus::Button7Click() {
    const QRect frame = m_window.frameGeometry();
    m_commands.popup(PopupMenu2, QPoint(frame.left() + 100, frame.top() + 50));
    emit activateRequested();
}

void HistoryMenus::butClearHistoryClick() {
    const auto answer = m_boxes.show(MessageBoxes::Kind::Confirm, MessageBoxes::Buttons::YesNo,
                                     QStringLiteral("Are You sure You want to clear the history"));
    // Any answer but Yes leaves the history alone. The items change only when showHistory is
    // called again.
    if (answer == MessageBoxes::Answer::Yes) {
        emit clearHistoryRequested();
        rethrowRelayed();
    }
    emit activateRequested();
}

}  // namespace kavro
