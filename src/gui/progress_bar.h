// A progress bar whose position always lies within its range.
#pragma once

#include <QProgressBar>

#include "gui/control.h"

namespace gui {

class TProgressBar : public TControl<QProgressBar> {
public:
    TProgressBar(TWinControl* parent, const TBounds& bounds);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }

    // A position outside the range is clamped to its nearer end; so is the
    // current position when the range changes.
    void SetPosition(int position);
    void SetMin(int min);
    void SetMax(int max);

private:
    void Apply();
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};

}  // namespace gui
