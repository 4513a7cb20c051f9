// Push buttons (an "&" in the caption marks the mnemonic) and check boxes.
#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <functional>
#include <string>

#include "gui/control.h"

namespace gui {

// A push button. Enter clicks it while it has the focus, as Space does.
// A button lying beneath a sibling that covers its whole area cannot be
// seen: it leaves the tab order and takes no keys, and the focus moves off
// it when it becomes covered.
class TButton : public TControl<QPushButton> {
public:
    TButton(TWinControl* parent, const TBounds& bounds, const std::string& caption);

    std::string Caption() const;
    // Raises OnClick as a click by the user does (only when enabled and shown).
    void Click();

    // Places the button above its siblings; those it now covers give up
    // the focus.
    void BringToFront();
    // True when a shown sibling above it covers its whole area.
    bool Covered() const;
    // Shown (within its window), enabled and not covered: the user can use it.
    bool Usable() const;

    // Enter in the form clicks the usable default button, Escape the usable
    // cancel button (see TForm).
    bool Default = false;
    bool Cancel = false;

    std::function<void()> OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The shown sibling above the button that covers its whole area.
    QWidget* CoveringSibling() const;
    // Takes the covered buttons of the parent out of the tab order and the
    // uncovered ones back in.
    static void UpdateCovered(QWidget* parent);
};

class TCheckBox : public TControl<QCheckBox> {
public:
    TCheckBox(TWinControl* parent, const TBounds& bounds, const std::string& caption);

    std::string Caption() const;
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
};

}  // namespace gui
