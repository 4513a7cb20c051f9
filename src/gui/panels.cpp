/*
 * TImage is a bare widget of the given bounds. TSpeedBar places itself along the parent's bottom
 * edge at the parent's current size and paints one line in the palette's mid colour across its
 * top.
 */
#include "gui/panels.h"

#include <QPainter>

namespace gui {

TImage::TImage(TWinControl* parent, const TBounds& bounds) : TControl<QWidget>(parent) { SetBounds(bounds); }

TSpeedBar::TSpeedBar(TWinControl* parent, int height) : TControl<QWidget>(parent) {
    SetBounds({0, parent->height() - height, parent->width(), height});
}

void TSpeedBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width() - 1, 0);
}

}  // namespace gui
