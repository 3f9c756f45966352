#include "PropTestDoubles.h"

#include <gtest/gtest.h>

namespace kavro::proptest {

MessageBoxes::Answer ScriptedBoxes::show(Kind kind, Buttons buttons, const QString& text) {
    shown.append({kind, buttons, text});
    if (buttons == Buttons::Ok) return Answer::Ok;
    if (m_answers.isEmpty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return Answer::No;
    }
    return m_answers.takeFirst();
}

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
