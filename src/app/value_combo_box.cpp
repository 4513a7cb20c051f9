#include "app/value_combo_box.h"

#include "gui/keys.h"

namespace app {

TValueComboBox::TValueComboBox(gui::TWinControl* parent, const gui::TBounds& bounds)
    : gui::TComboBox(parent, bounds) {}

TValueComboBox::~TValueComboBox() { values_.Clear(); }

std::string TValueComboBox::Value() const {
    const int index = ItemIndex();
    if (index < 0) return std::string();
    return values_.Strings(index);
}

void TValueComboBox::SetValue(const std::string& v) {
    const int index = values_.IndexOf(v);
    if (index < 0 || index == ItemIndex()) return;
    // A value without an item (the values list is longer than the items)
    // selects nothing and keeps the current selection.
    if (index >= ItemCount()) return;
    SetItemIndex(index);
    if (OnChange) OnChange();
}

void TValueComboBox::KeyDown(unsigned short key) {
    if (key == gui::VK_F1) DropDown();
}

}  // namespace app
