#include "components/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace kavro {

// A box shown while a modal dialog is open (the Properties dialog) belongs to that dialog, so
// the window manager keeps the dialog, not the main window, right under the box.
QWidget* QtMessageBoxes::owner() const {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : m_parent;
}

namespace {

// The box blocks its own window (and the windows under it) only: the tray icon, a window of the
// program too, must still bring the box forward and open its menu while the box waits.
void execOverOwner(QMessageBox& box) {
    if (box.parentWidget()) box.setWindowModality(Qt::WindowModal);
    box.exec();
}

QMessageBox::Icon iconFor(MessageBoxes::Kind kind) {
    switch (kind) {
        case MessageBoxes::Kind::Warning:
            return QMessageBox::Warning;
        case MessageBoxes::Kind::Error:
            return QMessageBox::Critical;
        case MessageBoxes::Kind::Information:
            return QMessageBox::Information;
        case MessageBoxes::Kind::Confirm:
            return QMessageBox::Question;
    }
    // Reached only by a value outside the enumeration, since each case returns.
    return QMessageBox::NoIcon;
}

}  // namespace

QString MessageBoxes::title(Kind kind) {
    switch (kind) {
        case Kind::Warning:
            return QStringLiteral("Warning");
        case Kind::Error:
            return QStringLiteral("Error");
        case Kind::Information:
            return QStringLiteral("Information");
        case Kind::Confirm:
            return QStringLiteral("Confirm");
    }
    return {};
}

MessageBoxes::Answer QtMessageBoxes::show(Kind kind, Buttons buttons, const QString& text) {
    QMessageBox box(iconFor(kind), title(kind), text, QMessageBox::NoButton, owner());
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* cancel = nullptr;
    if (buttons == Buttons::Ok) {
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    } else {
        yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        if (buttons == Buttons::YesNoCancel)
            cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(cancel ? cancel : no);
    }
    execOverOwner(box);
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == yes && yes) return Answer::Yes;
    if (clicked == no && no) return Answer::No;
    if (clicked == cancel && cancel) return Answer::Cancel;
    if (clicked == ok && ok) return Answer::Ok;
    // Closed without a button: the Escape answer.
    if (buttons == Buttons::Ok) return Answer::Ok;
    return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
}

void QtMessageBoxes::reportError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, m_applicationTitle, text + QLatin1Char('.'),
                    QMessageBox::NoButton, owner());
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    execOverOwner(box);
}

}  // namespace kavro
