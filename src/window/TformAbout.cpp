/*
 * Builds a small fixed-size dialog with one text and an OK button. The text is put together once,
 * in the constructor, from the drive table as it stands then, so later changes to the table do not
 * show in a dialog that already exists.
 */
#include "window/TformAbout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/PathDisplay.h"
#include "platform/DriveTable.h"
#include "window/AppInfo.h"

namespace kavro {

QString TformAbout::aboutText(const DriveTable& drives) {
    QStringList lines;
    lines << kApplicationTitle;
    lines << QStringLiteral("Finds a folder by part of its name and opens it.");
    lines << QString();
    const QList<DriveEntry> entries = drives.entries();
    if (entries.isEmpty()) {
        lines << QStringLiteral("No drives are mapped.");
    } else {
        lines << QStringLiteral("Drives:");
        // The folder is filled in last, so a percent sign in its name is not taken for a place
        // marker.
        for (const DriveEntry& entry : entries)
            lines << QStringLiteral("%1:  %2").arg(entry.letter).arg(displayPath(entry.folder));
    }
    return lines.join(QLatin1Char('\n'));
}

TformAbout::TformAbout(const DriveTable& drives, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formAbout"));
    setWindowTitle(QStringLiteral(" About Kavro"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setLayoutDirection(Qt::LeftToRight);  // mirrors as the main window does: not at all
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(aboutText(drives), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Keeps characters such as < in folder names from being read as markup.
    Label1->setTextFormat(Qt::PlainText);
    layout->addWidget(Label1);
    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    // Ties the dialog to its contents' size, so more drives make it taller.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kavro
