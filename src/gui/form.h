// A dialog-like top-level window: fixed client size, not resizable, no
// minimise or maximise box, white background, the form font, centred on the
// screen when shown.
#pragma once

#include <QWidget>
#include <string>

#include "gui/control.h"

namespace gui {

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
};

}  // namespace gui
