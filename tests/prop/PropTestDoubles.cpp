#include "PropTestDoubles.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <stdexcept>
#include <string>

namespace kavro::proptest {

namespace {

// The control of that name and class; a missing one ends the test that asked for it.
template <typename W>
W* control(const TformProp& dialog, const char* name) {
    // Limited to direct children, so a control nested in another widget counts as missing.
    W* found = dialog.findChild<W*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (!found) throw std::runtime_error(std::string("the dialog has no control ") + name);
    return found;
}

}  // namespace

// The pointers belong to the dialog and must not be used after it is gone.
PropControls::PropControls(const TformProp& d)
    : listAvail(control<QListWidget>(d, "listAvail")),
      listSelected(control<QListWidget>(d, "listSelected")),
      chkCloseForm(control<QCheckBox>(d, "chkCloseForm")),
      chkStayInTray(control<QCheckBox>(d, "chkStayInTray")),
      chkFullSearch(control<QCheckBox>(d, "chkFullSearch")),
      chkUseExplorer(control<QCheckBox>(d, "chkUseExplorer")),
      Label6(control<QLabel>(d, "Label6")),
      txtFileManager(control<QLineEdit>(d, "txtFileManager")),
      txtDataPath(control<QLineEdit>(d, "txtDataPath")),
      butSave(control<QPushButton>(d, "butSave")),
      butCancel(control<QPushButton>(d, "butCancel")),
      chkStartInTray(control<QCheckBox>(d, "chkStartInTray")),
      Button1(control<QPushButton>(d, "Button1")),
      chkStartSmall(control<QCheckBox>(d, "chkStartSmall")) {}

MessageBoxes::Answer ScriptedBoxes::show(Kind kind, Buttons buttons, const QString& text) {
    shown.append({kind, buttons, text});
    if (buttons == Buttons::Ok) return Answer::Ok;
    if (m_answers.isEmpty()) {
        // A question without a scripted answer fails the test, and No lets the dialog code run on.
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return Answer::No;
    }
    return m_answers.takeFirst();
}

// The copy comes before the pruning: with F missing, "CDF" is kept in atRebuild while
// settings.Drives becomes "CD".
void FakePropHost::rebuildIndex() {
    log << QStringLiteral("rebuild");
    atRebuild = settings;
    if (dialog) dialogAtRebuild = dialog->frameGeometry();
    QString kept;
    for (const QChar c : settings.Drives)
        if (!missingDrives.contains(c)) kept += c;
    settings.Drives = kept;
}

}  // namespace kavro::proptest
