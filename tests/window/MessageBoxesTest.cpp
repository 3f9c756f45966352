// The production message boxes: titles, buttons, default and Escape answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "KavroVersion.h"
#include "QtPrinters.h"
#include "components/MessageBoxes.h"
#include "window/AppInfo.h"

namespace kavro::test {
namespace {

using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;

// Runs inspect on the message box as soon as it is open, then lets key close it.
void whenOpen(const std::function<void(QMessageBox*)>& inspect, Qt::Key key) {
    // Must be called before the box is shown: show() blocks until the box closes, so the timer
    // fires inside the box's own event loop. That blocking also keeps the caller's locals alive
    // while inspect uses them by reference.
    QTimer::singleShot(0, [inspect, key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no box open nothing is inspected and the caller's seen flag stays false, which
        // fails the test.
        if (!box) return;
        inspect(box);
        QTest::keyClick(box, key);
    });
}

QStringList buttonTexts(QMessageBox* box) {
    QStringList out;
    for (QAbstractButton* b : box->buttons()) out << b->text();
    // The order of the buttons follows the platform's style, so they are compared sorted.
    out.sort();
    return out;
}

struct BoxCase {
    const char* name;
    Kind kind;
    Buttons buttons;
    QString title;
    // The ampersand of a mnemonic is part of the text and sorts before letters, so "&Yes" comes
    // before "Cancel".
    QStringList texts;  // sorted
    QString defaultText;
    // Escape gives the most cautious answer on offer: Cancel where there is such a button,
    // otherwise No, and Ok when that is the sole button.
    Answer onEscape;
    Answer onEnter;
};

TEST(QtMessageBoxesTest, TitlesButtonsDefaultsAndEscape) {
    const BoxCase cases[] = {
        {"warning", Kind::Warning, Buttons::Ok, "Warning", {"OK"}, "OK", Answer::Ok, Answer::Ok},
        {"error", Kind::Error, Buttons::Ok, "Error", {"OK"}, "OK", Answer::Ok, Answer::Ok},
        {"information",
         Kind::Information,
         Buttons::Ok,
         "Information",
         {"OK"},
         "OK",
         Answer::Ok,
         Answer::Ok},
        {"yes/no",
         Kind::Confirm,
         Buttons::YesNo,
         "Confirm",
         {"&No", "&Yes"},
         "&Yes",
         Answer::No,
         Answer::Yes},
        {"yes/no/cancel",
         Kind::Confirm,
         Buttons::YesNoCancel,
         "Confirm",
         {"&No", "&Yes", "Cancel"},
         "&Yes",
         Answer::Cancel,
         Answer::Yes},
    };
    QtMessageBoxes boxes(kApplicationTitle);
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs twice, as a key closes the box. For yes/no, Escape must return No and
        // Return must return Yes, the default button's answer.
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            bool seen = false;
            whenOpen(
                [&](QMessageBox* box) {
                    seen = true;
                    EXPECT_EQ(box->windowTitle(), c.title);
                    EXPECT_EQ(box->text(), QStringLiteral("the text"));
                    EXPECT_EQ(buttonTexts(box), c.texts);
                    // A failure here leaves the lambda only; whenOpen still sends the key, so the
                    // box closes and show() returns.
                    ASSERT_NE(box->defaultButton(), nullptr);
                    EXPECT_EQ(box->defaultButton()->text(), c.defaultText);
                },
                key);
            const Answer answer = boxes.show(c.kind, c.buttons, QStringLiteral("the text"));
            EXPECT_TRUE(seen);
            EXPECT_EQ(answer, key == Qt::Key_Escape ? c.onEscape : c.onEnter);
        }
    }
}

// Unlike show() with Kind::Error, whose title is "Error", reportError uses the application title,
// and "Disk full" becomes "Disk full.".
TEST(QtMessageBoxesTest, TheErrorReportEndsWithAFullStopUnderTheApplicationTitle) {
    QtMessageBoxes boxes(kApplicationTitle);
    bool seen = false;
    whenOpen(
        [&](QMessageBox* box) {
            seen = true;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Kavro v" KAVRO_VERSION));
            EXPECT_EQ(box->text(), QStringLiteral("Disk full."));
            EXPECT_EQ(buttonTexts(box), QStringList{"OK"});
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
        },
        Qt::Key_Escape);
    boxes.reportError(QStringLiteral("Disk full"));
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kavro::test
