#pragma once

#include <QStringList>

class QWidget;

namespace kavro::test {

// The controls of `window` whose caption or value is cut, each as "name: what does not fit",
// measured with the font metrics of the running widgets and the style's own room for the text
// (a button's frame, a check box's indicator, an edit's frame and margins).
QStringList cutCaptions(QWidget* window);

}  // namespace kavro::test
