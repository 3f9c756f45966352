/*
 * Answers message boxes from a queue: a box is recorded first, then onShow runs, and only then is
 * the next answer taken, so the callback can still script it.
 */
#include "FakeMessageBoxes.h"

#include "window/AppInfo.h"

namespace kavro::test {

MessageBoxes::Answer FakeMessageBoxes::escapeAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::YesNoCancel:
            return Answer::Cancel;
    }
    return Answer::Ok;
}

MessageBoxes::Answer FakeMessageBoxes::show(Kind kind, Buttons buttons, const QString& text) {
    shown.push_back({kind, buttons, text, title(kind)});
    // The callback gets a reference into the vector; clearing shown or opening another box from
    // there can invalidate it.
    if (onShow) onShow(shown.back());
    if (answers.empty()) return escapeAnswer(buttons);
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

void FakeMessageBoxes::reportError(const QString& text) {
    // Takes nothing from the queue, so scripted answers stay matched to the boxes opened through
    // show.
    shown.push_back({Kind::Error, Buttons::Ok, text + QLatin1Char('.'), kApplicationTitle});
    if (onShow) onShow(shown.back());
}

void FakeMessageBoxes::script(std::initializer_list<Answer> list) {
    answers.insert(answers.end(), list.begin(), list.end());
}

QStringList FakeMessageBoxes::texts() const {
    QStringList out;
    for (const Shown& s : shown) out << s.text;
    return out;
}

}  // namespace kavro::test
