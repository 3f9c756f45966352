#pragma once

#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace kavro {

// Names a control after the label that stands before it: screen readers say the label's text
// (without its colon) and relate the two.
void nameByLabel(QLabel* label, QWidget* control);

// Gives a control a press action for assistive technologies; `press` runs from the event loop,
// never inside the caller's request.
void offerPressAction(QWidget* control, std::function<void()> press);

// Keeps a control's hint from being read out while it is the placeholder the control was made
// with (a note of the design such as "SearchString", which tells a listener nothing): meanwhile
// the control is described by its own name, which screen readers do not say twice. A hint set
// later (a folder, a search text) is read as usual. The tooltip itself stays as it is.
void quietPlaceholderHint(QWidget* control);

}  // namespace kavro
