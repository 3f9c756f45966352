#include "components/LayoutScale.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLayout>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

const char kDesignPlace[] = "kavroDesignPlace";
const char kScale[] = "kavroLayoutScale";
const char kDesignMinimumHeight[] = "kavroDesignMinimumHeight";

// Samples of text whose width is compared with the designed face's: the 52 letters (the average
// character width of a face), and the words captions are made of (mostly small letters and
// blanks), since a face can run wider in its small letters than in its capitals (DejaVu Sans).
const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kWords = QStringLiteral("Close after opening folder when searching");

// The designed face at its designed pixel size, as this system draws it (its stand-in for the
// face, which the running font then falls back to as well).
QFont designedFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

int scaled(int value, double scale) { return static_cast<int>(std::lround(value * scale)); }

}  // namespace

double layoutScale(const QFont& font) {
    static const QFontMetricsF designed(designedFont());
    const QFontMetricsF running(font);
    const double width =
        std::max(running.horizontalAdvance(kLetters) / designed.horizontalAdvance(kLetters),
                 running.horizontalAdvance(kWords) / designed.horizontalAdvance(kWords));
    const double height = running.height() / designed.height();
    // A hair of tolerance keeps rounding noise of the same face from growing the layout by one
    // pixel.
    const double scale = std::max({1.0, width, height});
    return scale < 1.005 ? 1.0 : scale;
}

QRect scaledRect(const QRect& design, double scale) {
    // The edges are scaled, not the sizes, so controls that touch or line up still do.
    const int left = scaled(design.left(), scale);
    const int top = scaled(design.top(), scale);
    const int right = scaled(design.left() + design.width(), scale);
    const int bottom = scaled(design.top() + design.height(), scale);
    return QRect(left, top, right - left, bottom - top);
}

QSize scaledSize(const QSize& design, double scale) {
    return QSize(scaled(design.width(), scale), scaled(design.height(), scale));
}

double windowScale(QWidget* window) {
    const QVariant known = window->property(kScale);
    if (known.isValid()) return known.toDouble();
    const double scale = layoutScale(window->font());
    window->setProperty(kScale, scale);
    return scale;
}

void placeControl(QWidget* control, const QRect& design) {
    control->setProperty(kDesignPlace, design);
    control->setGeometry(scaledRect(design, windowScale(control->window())));
}

void keepMinimumHeight(QWidget* control, int design) {
    control->setProperty(kDesignMinimumHeight, design);
    control->setMinimumHeight(
        static_cast<int>(std::lround(design * windowScale(control->window()))));
}

double relayout(QWidget* window) {
    const double scale = layoutScale(window->font());
    window->setProperty(kScale, scale);
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        const QVariant minimum = control->property(kDesignMinimumHeight);
        if (minimum.isValid() && control->window() == window)
            control->setMinimumHeight(static_cast<int>(std::lround(minimum.toInt() * scale)));
    }
    for (QWidget* control : controls) {
        const QVariant design = control->property(kDesignPlace);
        if (!design.isValid() || control->window() != window) continue;
        control->setGeometry(scaledRect(design.toRect(), scale));
        // A control that arranges its own contents (the status box's rows) does so again for
        // the new font.
        if (QLayout* inner = control->layout()) {
            inner->invalidate();
            inner->activate();
        }
    }
    return scale;
}

}  // namespace kavro
