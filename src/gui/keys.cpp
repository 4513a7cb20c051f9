/*
 * Turns Qt key codes into the platform's virtual-key numbers, and recognises Enter and Escape
 * pressed without modifiers for TForm's dialog keys.
 */
#include "gui/keys.h"

#include <QKeyEvent>
#include <Qt>

namespace gui {

unsigned short VirtualKeyFromQt(int qtKey) {
    // Qt's codes for 0 to 9 and A to Z equal their ASCII codes, as the virtual keys do, so they
    // pass through unchanged.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<unsigned short>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<unsigned short>(VK_F1 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return 0x20;
        case Qt::Key_Left: return 0x25;
        case Qt::Key_Up: return 0x26;
        case Qt::Key_Right: return 0x27;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Tab: return 0x09;
        default: return 0;
    }
}

namespace {

// The keypad flag is masked out, so the keypad's Enter still counts as plain.
bool Unmodified(const QKeyEvent& event) { return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

}  // namespace

bool IsPlainEnter(const QKeyEvent& event) {
    return Unmodified(event) && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

bool IsPlainEscape(const QKeyEvent& event) { return Unmodified(event) && event.key() == Qt::Key_Escape; }

}  // namespace gui
