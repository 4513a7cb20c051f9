/*
 * Each setter stores its value, moves the other end so that min never exceeds max, and calls
 * Apply, which clamps the position and passes range and value to QProgressBar.
 */
#include "gui/progress_bar.h"

#include <algorithm>

namespace gui {

TProgressBar::TProgressBar(TWinControl* parent, const TBounds& bounds) : TControl<QProgressBar>(parent) {
    SetBounds(bounds);
    setTextVisible(false);
    Apply();
}

void TProgressBar::SetPosition(int position) {
    position_ = position;
    Apply();
}

void TProgressBar::SetMin(int min) {
    min_ = min;
    // With the range 0 to 100, SetMin(150) gives 150 to 150, and Apply moves the position to 150.
    if (max_ < min_) max_ = min_;
    Apply();
}

void TProgressBar::SetMax(int max) {
    max_ = max;
    if (min_ > max_) min_ = max_;
    Apply();
}

void TProgressBar::Apply() {
    position_ = std::clamp(position_, min_, max_);
    setRange(min_, max_);
    setValue(position_);
}

}  // namespace gui
