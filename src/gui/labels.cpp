/*
 * TLabel shows plain, top-left-aligned text in one of two modes fixed at construction. The
 * position constructor resizes to the size hint after each caption or font change, while the
 * bounds constructor keeps its size and wraps at words.
 */
#include "gui/labels.h"

#include "gui/fonts.h"
#include "gui/qt_text.h"

namespace gui {

TLabel::TLabel(TWinControl* parent, int left, int top, const std::string& caption)
    : TControl<QLabel>(parent), autoSize_(true) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    move(left, top);
    SetCaption(caption);
}

TLabel::TLabel(TWinControl* parent, const TBounds& bounds, const std::string& caption)
    : TControl<QLabel>(parent), autoSize_(false) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    SetBounds(bounds);
    SetCaption(caption);
}

std::string TLabel::Caption() const { return FromQString(text()); }

void TLabel::SetCaption(const std::string& caption) {
    setText(ToQString(caption));
    FitToText();
}

void TLabel::SetHeadingFont() {
    setFont(FormFont(13, true));
    FitToText();
}

void TLabel::FitToText() {
    // Fixed-size labels skip the refit, so their given bounds stay.
    if (autoSize_) resize(sizeHint());
}

}  // namespace gui
