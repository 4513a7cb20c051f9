/*
 * Builds push buttons and check boxes on form controls. A button counts as covered when a shown
 * sibling later in its parent's child list, and so above it, contains its whole geometry.
 * UpdateCovered runs after construction and after BringToFront. It sets the focus policies from
 * that test and moves the focus off newly covered buttons, while the key handlers pass keys on as
 * long as a button is covered.
 */
#include "gui/buttons.h"

#include <QKeyEvent>
#include <vector>

#include "gui/events.h"
#include "gui/keys.h"
#include "gui/qt_text.h"

namespace gui {

TButton::TButton(TWinControl* parent, const TBounds& bounds, const std::string& caption)
    : TControl<QPushButton>(ToQString(caption), parent) {
    SetBounds(bounds);
    // The form, not the toolkit, decides which button Enter clicks.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { CallEvent(OnClick); });
    UpdateCovered(parent);
}

std::string TButton::Caption() const { return FromQString(text()); }

void TButton::Click() {
    if (isEnabled() && isVisible()) click();
}

void TButton::BringToFront() {
    raise();
    UpdateCovered(parentWidget());
}

QWidget* TButton::CoveringSibling() const {
    const QWidget* parent = parentWidget();
    if (parent == nullptr) return nullptr;
    const QObjectList& order = parent->children();  // back to front
    // Only children after this one lie above it; isHidden rather than isVisible lets the test work
    // before the window is shown.
    for (qsizetype i = order.indexOf(const_cast<TButton*>(this)) + 1; i < order.size(); ++i) {
        auto* sibling = qobject_cast<QWidget*>(order[i]);
        if (sibling != nullptr && !sibling->isHidden() && sibling->geometry().contains(geometry())) return sibling;
    }
    return nullptr;
}

bool TButton::Covered() const { return CoveringSibling() != nullptr; }

bool TButton::Usable() const { return isVisibleTo(window()) && isEnabled() && !Covered(); }

void TButton::UpdateCovered(QWidget* parent) {
    if (parent == nullptr) return;
    std::vector<TButton*> buttons;
    for (QObject* child : parent->children())
        if (auto* button = dynamic_cast<TButton*>(child)) buttons.push_back(button);
    // All policies are set first, so the focus step below sees the new policies of the cover and
    // of the first tab stop.
    for (TButton* button : buttons) button->setFocusPolicy(button->Covered() ? Qt::NoFocus : Qt::StrongFocus);
    // The focus leaves a button that became covered: to the one above it
    // when that takes it, else to the first control that does.
    for (TButton* button : buttons) {
        QWidget* cover = button->CoveringSibling();
        if (cover == nullptr || button->window()->focusWidget() != button) continue;
        QWidget* next = TakesTabFocus(cover) ? cover : FirstTabStop(button->window());
        button->clearFocus();
        if (next != nullptr) next->setFocus(Qt::OtherFocusReason);
    }
}

void TButton::keyPressEvent(QKeyEvent* event) {
    if (Covered()) {
        event->ignore();
    } else if (IsPlainEnter(*event)) {
        Click();
    } else {
        QPushButton::keyPressEvent(event);
    }
}

void TButton::keyReleaseEvent(QKeyEvent* event) {
    // A push button clicks on the release of Space, so a covered one must ignore the release as
    // well.
    if (Covered())
        event->ignore();
    else
        QPushButton::keyReleaseEvent(event);
}

TCheckBox::TCheckBox(TWinControl* parent, const TBounds& bounds, const std::string& caption)
    : TControl<QCheckBox>(ToQString(caption), parent) {
    SetBounds(bounds);
}

std::string TCheckBox::Caption() const { return FromQString(text()); }

}  // namespace gui
