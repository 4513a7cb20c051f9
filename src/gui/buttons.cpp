#include "gui/buttons.h"

#include "gui/events.h"
#include "gui/qt_text.h"

namespace gui {

TButton::TButton(TWinControl* parent, const TBounds& bounds, const std::string& caption)
    : TControl<QPushButton>(ToQString(caption), parent) {
    SetBounds(bounds);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { CallEvent(OnClick); });
}

std::string TButton::Caption() const { return FromQString(text()); }

void TButton::Click() {
    if (isEnabled() && isVisible()) click();
}

TCheckBox::TCheckBox(TWinControl* parent, const TBounds& bounds, const std::string& caption)
    : TControl<QCheckBox>(ToQString(caption), parent) {
    SetBounds(bounds);
}

std::string TCheckBox::Caption() const { return FromQString(text()); }

}  // namespace gui
