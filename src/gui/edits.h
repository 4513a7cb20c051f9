// Single-line edits: the plain edit and the digits-only numeric edit.
#pragma once

#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <string>

#include "gui/control.h"

namespace gui {

class TEdit : public TControl<QLineEdit> {
public:
    TEdit(TWinControl* parent, const TBounds& bounds);

    std::string Text() const;
    void SetText(const std::string& text);

    // Raised on every change of the text, typed or set by the program.
    std::function<void()> OnChange;
};

// A numeric edit: takes only the digits 0 to 9, shows them right-aligned and
// yields its text as an integer.
class TValidateEdit : public TEdit {
public:
    TValidateEdit(TWinControl* parent, const TBounds& bounds);

    // The text as a decimal number; 0 when it is empty or no number that
    // fits a 32-bit integer.
    std::int32_t Value() const;
};

}  // namespace gui
