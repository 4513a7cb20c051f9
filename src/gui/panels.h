// The plain strips of a form: the picture strip and the bottom button bar.
#pragma once

#include <QWidget>

#include "gui/control.h"

namespace gui {

// A picture area; without a picture it shows the form's background.
class TImage : public TControl<QWidget> {
public:
    TImage(TWinControl* parent, const TBounds& bounds);
};

// The bar along the bottom edge of a form that holds its buttons: full width,
// a single line along its top edge, no bevel.
class TSpeedBar : public TControl<QWidget> {
public:
    TSpeedBar(TWinControl* parent, int height);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace gui
