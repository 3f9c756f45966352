#pragma once

#include <QRect>
#include <QSize>

class QFont;
class QWidget;

namespace kavro {

// The windows' controls stand at fixed places, designed for a face of 11 pixels at 96 pixels per
// inch. A font that needs more room (more points, more pixels per inch, a wider face) scales
// every place and the window's size by one factor, so each caption stays whole and the layout
// keeps its proportions. The factor is the largest of the ratios of the font's average character
// width (over the letters, and over words as captions have them) and line height to those of the
// designed face, and never below 1: with the designed font at 96 pixels per inch every place is
// exactly as designed.
double layoutScale(const QFont& font);
QRect scaledRect(const QRect& design, double scale);
QSize scaledSize(const QSize& design, double scale);

// The factor in force for `window`: computed once for its current font, again after relayout().
double windowScale(QWidget* window);
// Puts a control at its designed place, scaled for its window's font. The control keeps the
// designed place, so relayout() puts it there again for another font.
void placeControl(QWidget* control, const QRect& design);
// Gives a control in a layout its designed minimum height, scaled as the places are.
void keepMinimumHeight(QWidget* control, int design);
// Computes the factor for the window's current font and puts every placed control of the window
// again; returns the factor.
double relayout(QWidget* window);

}  // namespace kavro
