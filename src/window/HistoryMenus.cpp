#include "window/HistoryMenus.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>

#include "components/MessageBoxes.h"
#include "components/PathDisplay.h"
#include "window/ControlKit.h"
#include "window/FolderOpener.h"
#include "window/MenuCommands.h"
#include "window/PButtons.h"
#include "window/SearchPanel.h"
#include "window/TformKavro.h"
#include "window/TrayBinding.h"

namespace kavro {

namespace {
constexpr int kHistorySlots = 10;
constexpr int kPermanentSlots = 5;

// "&N folder": the slot's number as mnemonic, the folder shown as written ('&' is the menus'
// mnemonic marker, so a '&' of the folder is doubled).
QString numberedCaption(int number, const QString& folder, const QFont& font) {
    QString shown = shortMenuCaption(folder, font);
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QStringLiteral("&") + QString::number(number) + QLatin1Char(' ') + shown;
}
}  // namespace

QString shortMenuCaption(const QString& folder, const QFont& font) {
    const QFontMetrics metrics(font);
    return displayPath(metrics.elidedText(folder, Qt::ElideMiddle,
                                          metrics.averageCharWidth() * kMenuCaptionChars));
}

HistoryMenus::HistoryMenus(TformKavro& form) : m_form(form) {
    Button6 = makeButton(&form, "Button6", QStringLiteral("&History"), QRect(352, 8, 73, 17),
                         QStringLiteral("Show History"));
    Button7 = makeButton(&form, "Button7", QStringLiteral("&PHistory"), QRect(352, 32, 73, 17),
                         QStringLiteral("Show PHistory"));
    butClearHistory = makeButton(&form, "butClearHistory", QStringLiteral("Clear History"),
                                 QRect(432, 8, 81, 17));

    MenuCommands& commands = form.menuCommands();
    PopupMenu1 = newMenu(&form, QStringLiteral("PopupMenu1"));
    for (int n = 1; n <= kHistorySlots; ++n) {
        popup[n] = addItem(PopupMenu1, QStringLiteral("popup%1").arg(n), QString());
        popup[n]->setVisible(false);
        commands.bind(popup[n], [this, n] { popupClick(n); });
    }
    PopupMenu2 = newMenu(&form, QStringLiteral("PopupMenu2"));
    for (int n = 1; n <= kPermanentSlots; ++n) {
        ppopup[n] = addItem(PopupMenu2, QStringLiteral("ppopup%1").arg(n), QString());
        ppopup[n]->setVisible(false);
        commands.bind(ppopup[n], [this, n] { ppopupClick(n); });
    }
    commands.bindContextMenu(&form.searchPanel().fullSearchBox(), PopupMenu1);

    auto guarded = [this](void (HistoryMenus::*handler)()) {
        return [this, handler] { m_form.guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Button6, &QPushButton::clicked, this, guarded(&HistoryMenus::Button6Click));
    connect(Button7, &QPushButton::clicked, this, guarded(&HistoryMenus::Button7Click));
    connect(butClearHistory, &QPushButton::clicked, this,
            guarded(&HistoryMenus::butClearHistoryClick));
}

void HistoryMenus::UpdateHistory() {
    const QStringList& entries = m_form.opener().history();
    for (int n = 1; n <= kHistorySlots; ++n) {
        popup[n]->setVisible(false);
        const QString folder = slotText(entries, n);
        if (folder.isEmpty()) continue;
        popup[n]->setText(numberedCaption(n - 1, folder, PopupMenu1->font()));
        popup[n]->setVisible(true);
    }
    m_form.tray().showHistory(entries);
}

void HistoryMenus::showPermanent(const QStringList& permanent) {
    for (int n = 1; n <= kPermanentSlots; ++n) {
        const QString folder = slotText(permanent, n);
        if (!folder.isEmpty()) ppopup[n]->setText(numberedCaption(n, folder, PopupMenu2->font()));
        ppopup[n]->setVisible(!folder.isEmpty());
    }
}

void HistoryMenus::Button6Click() {
    const QRect frame = m_form.frameGeometry();
    m_form.menuCommands().popup(PopupMenu1, QPoint(frame.left() + 40, frame.top() + 30));
    m_form.AppActivate();
}

void HistoryMenus::Button7Click() {
    const QRect frame = m_form.frameGeometry();
    m_form.menuCommands().popup(PopupMenu2, QPoint(frame.left() + 100, frame.top() + 50));
    m_form.AppActivate();
}

// The folder is the list's entry at the moment of the choice, not the item's caption. An item
// can outlive its entry: a store error while the history or a P slot is cleared leaves the menus
// unrefreshed. An emptied entry opens nothing, as an emptied P slot's button does; opening it
// would launch the file manager on no folder and record the empty text in the history.
void HistoryMenus::popupClick(int n) {
    const QString folder = slotText(m_form.opener().history(), n);
    if (folder.isEmpty()) return;
    m_form.opener().OpenFolder(folder, false, false);
}

void HistoryMenus::ppopupClick(int n) {
    const QString folder = slotText(m_form.pButtons().entries(), n);
    if (folder.isEmpty()) return;
    m_form.opener().OpenFolder(folder, false, false);
}

void HistoryMenus::butClearHistoryClick() {
    const auto answer =
        m_form.boxes().show(MessageBoxes::Kind::Confirm, MessageBoxes::Buttons::YesNo,
                            QStringLiteral("Are You sure You want to clear the history"));
    if (answer == MessageBoxes::Answer::Yes) {
        m_form.opener().clearHistory();
        UpdateHistory();
    }
    m_form.AppActivate();
}

}  // namespace kavro
