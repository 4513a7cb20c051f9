// Static texts: sized to their text, or of a fixed size wrapping by words.
#pragma once

#include <QLabel>
#include <string>

#include "gui/control.h"

namespace gui {

class TLabel : public TControl<QLabel> {
public:
    // A label that sizes itself to its text, at the given position.
    TLabel(TWinControl* parent, int left, int top, const std::string& caption);
    // A label of a fixed size whose text wraps at word boundaries.
    TLabel(TWinControl* parent, const TBounds& bounds, const std::string& caption);

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool WordWrap() const { return wordWrap(); }

    // The page heading look: bold, 13 pixels high.
    void SetHeadingFont();

private:
    void FitToText();
    bool autoSize_;
};

}  // namespace gui
