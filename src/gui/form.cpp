/*
 * Builds a fixed-size white dialog window and gives it Windows dialog keys. keyPressEvent maps
 * plain Enter and Escape to the first usable Default or Cancel button among the form's descendants
 * and clicks it; other keys go on to QWidget. FocusFirstControl uses the same button search as one
 * of its fallbacks.
 */
#include "gui/form.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "gui/buttons.h"
#include "gui/keys.h"

#include "gui/fonts.h"
#include "gui/qt_text.h"

namespace gui {

TForm::TForm(const std::string& caption, int clientWidth, int clientHeight) : TControl<QWidget>(nullptr) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(ToQString(caption));
    setFixedSize(clientWidth, clientHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setFont(FormFont(11));
}

std::string TForm::Caption() const { return FromQString(windowTitle()); }

void TForm::Show() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window on the primary screen's free area: a 400x300 form on a 1920x1040 area
        // at the origin moves to (759, 369), as QRect's centre rounds down. Without a screen the
        // position is kept.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

TButton* TForm::FirstUsableButton(bool TButton::*role) const {
    // findChildren searches recursively, so buttons on nested panels and pages count too; the
    // first match in child order wins.
    for (QWidget* child : findChildren<QWidget*>()) {
        auto* button = dynamic_cast<TButton*>(child);
        // role is a member pointer, so this one search serves both the Default and the Cancel
        // flag.
        if (button != nullptr && button->*role && button->Usable()) return button;
    }
    return nullptr;
}

TButton* TForm::DefaultButton() const { return FirstUsableButton(&TButton::Default); }

TButton* TForm::CancelButton() const { return FirstUsableButton(&TButton::Cancel); }

void TForm::FocusFirstControl(QWidget* container) {
    QWidget* target = FirstTabStop(container);
    if (target == nullptr) target = DefaultButton();
    if (target == nullptr) target = FirstTabStop(this);
    if (target != nullptr) target->setFocus(Qt::OtherFocusReason);
}

void TForm::keyPressEvent(QKeyEvent* event) {
    TButton* button = nullptr;
    if (IsPlainEnter(*event))
        button = DefaultButton();
    else if (IsPlainEscape(*event))
        button = CancelButton();
    if (button != nullptr)
        button->Click();
    else
        QWidget::keyPressEvent(event);
}

}  // namespace gui
