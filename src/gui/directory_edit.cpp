/*
 * Joins a TEdit and a square "..." tool button into one folder-path control. The button calls
 * Browse, which asks the injected Dialogs for a folder and writes the answer through SetText. The
 * edit's change event is passed on as this control's OnChange, so typed, browsed and program-set
 * texts all raise it.
 */
#include "gui/directory_edit.h"

#include <QToolButton>

#include "gui/dialogs.h"
#include "gui/edits.h"
#include "gui/events.h"

namespace gui {

TDirectoryEdit::TDirectoryEdit(TWinControl* parent, const TBounds& bounds, Dialogs& dialogs)
    : TControl<QWidget>(parent), dialogs_(dialogs), edit_(new TEdit(this, {})), button_(new QToolButton(this)) {
    button_->setText(QStringLiteral("..."));
    // The button never takes the focus; focus requests reach the edit through the focus proxy set
    // below.
    button_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);
    edit_->OnChange = [this] { CallEvent(OnChange); };
    connect(button_, &QToolButton::clicked, this, [this] { Browse(); });
    SetBounds(bounds);
    ArrangeParts();
}

std::string TDirectoryEdit::Text() const { return edit_->Text(); }

void TDirectoryEdit::SetText(const std::string& text) { edit_->SetText(text); }

void TDirectoryEdit::Browse() {
    if (auto folder = dialogs_.SelectDirectory(Text())) SetText(*folder);
}

void TDirectoryEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ArrangeParts();
}

void TDirectoryEdit::ArrangeParts() {
    // The button is square, as high as the edit, at its right end.
    const int side = height();
    // For a control 200 wide and 20 high, the edit gets the first 180 pixels and the button the
    // last 20.
    edit_->setGeometry(0, 0, width() - side, side);
    button_->setGeometry(width() - side, 0, side, side);
}

}  // namespace gui
