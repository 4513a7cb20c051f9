// A pick-from-list box that keeps, for every item, a second text: its value.
// The company choice shows company names and keeps their codes as values.
#pragma once

#include <string>

#include "base/string_list.h"
#include "gui/combo_box.h"

namespace app {

class TValueComboBox : public gui::TComboBox {
public:
    TValueComboBox(gui::TWinControl* parent, const gui::TBounds& bounds);
    ~TValueComboBox() override;

    // Value of item i at index i. The code that fills the box keeps this list
    // and the items the same length; the box itself does not.
    base::TStringList& Values() { return values_; }
    const base::TStringList& Values() const { return values_; }
    // Copies the given list; the box never takes over the caller's list.
    void SetValues(const base::TStringList& values) { values_ = values; }

    // The selected item's value; empty when nothing is selected. Raises the
    // list's index error when the selection lies beyond the values.
    std::string Value() const;
    // Selects the first item whose value equals v ignoring case and then
    // raises OnChange once. Nothing happens when there is no such value, when
    // its item is already selected, or when it has no item.
    void SetValue(const std::string& v);

protected:
    // F1 opens the list.
    void KeyDown(unsigned short key) override;

private:
    base::TStringList values_;
};

}  // namespace app
