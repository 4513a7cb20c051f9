// Push buttons (an "&" in the caption marks the mnemonic) and check boxes.
#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <functional>
#include <string>

#include "gui/control.h"

namespace gui {

class TButton : public TControl<QPushButton> {
public:
    TButton(TWinControl* parent, const TBounds& bounds, const std::string& caption);

    std::string Caption() const;
    // Raises OnClick as a click by the user does (only when enabled and shown).
    void Click();

    std::function<void()> OnClick;
};

class TCheckBox : public TControl<QCheckBox> {
public:
    TCheckBox(TWinControl* parent, const TBounds& bounds, const std::string& caption);

    std::string Caption() const;
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
};

}  // namespace gui
