#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "components/MessageBoxes.h"

namespace kavro::test {

// Message boxes with scripted answers. Every box is recorded; a box without a scripted answer
// gets the Escape answer (Cancel, else No, else OK), so an unexpected question never confirms.
class FakeMessageBoxes final : public MessageBoxes {
  public:
    struct Shown {
        Kind kind;
        Buttons buttons;
        QString text;   // for the general error report: the text with its full stop
        QString title;  // the box's title
        bool operator==(const Shown&) const = default;
    };

    Answer show(Kind kind, Buttons buttons, const QString& text) override;
    void reportError(const QString& text) override;

    // Answers for the next boxes, in order.
    void script(std::initializer_list<Answer> answers);
    QStringList texts() const;
    void clear() { shown.clear(); }

    std::vector<Shown> shown;
    std::deque<Answer> answers;
    // Runs while a box is "open", before it is answered (for looking at the window then).
    std::function<void(const Shown&)> onShow;

    static Answer escapeAnswer(Buttons buttons);
};

}  // namespace kavro::test
