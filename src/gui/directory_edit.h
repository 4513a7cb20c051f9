// A single-line edit for a folder path with a browse button beside it that
// opens the folder-selection dialog.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "gui/control.h"

class QToolButton;

namespace gui {

class Dialogs;
class TEdit;

class TDirectoryEdit : public TControl<QWidget> {
public:
    TDirectoryEdit(TWinControl* parent, const TBounds& bounds, Dialogs& dialogs);

    std::string Text() const;
    void SetText(const std::string& text);

    // What the browse button does: asks for a folder, starting at the one in
    // the edit, and puts the confirmed folder into the edit.
    void Browse();

    // Raised on every change of the text, typed, chosen or set by the program.
    std::function<void()> OnChange;

    TEdit* Edit() const { return edit_; }
    QToolButton* BrowseButton() const { return button_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ArrangeParts();
    Dialogs& dialogs_;
    TEdit* edit_;
    QToolButton* button_;
};

}  // namespace gui
