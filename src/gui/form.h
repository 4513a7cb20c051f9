// A dialog-like top-level window: fixed client size, not resizable, no
// minimise or maximise box, white background, the form font, centred on the
// screen when shown. Its keys are those of a Windows dialog: Enter clicks
// the default button, Escape the cancel button (each only while the user
// can use it); a focused push button takes Enter itself.
#pragma once

#include <QWidget>
#include <string>

#include "gui/control.h"

namespace gui {

class TButton;

class TForm : public TControl<QWidget> {
public:
    TForm(const std::string& caption, int clientWidth, int clientHeight);

    std::string Caption() const;
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }

    // Shows the window centred on the screen.
    void Show();
    // Closes the window; closing the last window ends the message loop.
    void Close() { close(); }

    // The first usable button marked Default, or Cancel; nullptr when none.
    TButton* DefaultButton() const;
    TButton* CancelButton() const;

    // Puts the focus on the first control of container that takes it from
    // the keyboard; without one, on the default button; without that, on the
    // first control of the form that takes it.
    void FocusFirstControl(QWidget* container);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TButton* FirstUsableButton(bool TButton::*role) const;
};

}  // namespace gui
