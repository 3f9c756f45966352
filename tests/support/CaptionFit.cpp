/*
 * Finds the controls in a window whose text needs more room than they have. It walks all
 * descendant widgets, picks the room for the text by widget type, and lets one lambda compare it
 * with the size the widget's font needs; line edits are checked for height only. Sizes are taken
 * as they stand, so the window must be laid out before the call. An empty list means that nothing
 * checked was cut.
 */
#include "CaptionFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace kavro::test {

namespace {

// The ampersand marks a shortcut and is not drawn, so "&Open" is measured as "Open".
QString shown(const QString& caption) {
    QString text = caption;
    text.remove(QLatin1Char('&'));
    return text;
}

QString tooSmall(const QString& name, const QString& text, const QSize& need, const QRect& room) {
    return QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
        .arg(name, text)
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

}  // namespace

QStringList cutCaptions(QWidget* window) {
    QStringList cut;
    auto check = [&cut](QWidget* w, const QString& text, const QRect& room) {
        if (text.trimmed().isEmpty()) return;
        const QFontMetrics metrics(w->font());
        const QSize need(metrics.horizontalAdvance(text), metrics.height());
        if (need.width() > room.width() || need.height() > room.height())
            cut << tooSmall(w->objectName(), text, need, room);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A dialog parented to this window is also among its children, but it and its controls
        // belong to another window.
        if (w->window() != window) continue;
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect room =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            check(button, shown(button->text()), room);
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect room =
                box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            check(box, shown(box->text()), room);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // The check measures text as a single line, which would be wrong for a label with line
            // breaks.
            if (!label->text().contains(QLatin1Char('\n')))
                check(label, label->text(), label->contentsRect());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            check(group, group->title(), group->rect());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // An edit shows a whole line of its font inside its frame.
            const int need = edit->minimumSizeHint().height();
            if (need > edit->height())
                cut << QStringLiteral("%1: a line needs %2 pixels, has %3")
                           .arg(edit->objectName())
                           .arg(need)
                           .arg(edit->height());
        }
    }
    return cut;
}

}  // namespace kavro::test
