// What every control of a form offers: position and size in pixels relative
// to its parent, visibility, enabling, focus and z-order.
#pragma once

#include <QWidget>

namespace gui {

// A control that holds other controls (a form, a page, a bar).
using TWinControl = QWidget;

struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Makes the keyboard focus move from first to second on Tab.
inline void SetTabOrder(QWidget* first, QWidget* second) { QWidget::setTabOrder(first, second); }

template <class QtWidget>
class TControl : public QtWidget {
public:
    using QtWidget::QtWidget;

    TBounds Bounds() const {
        const QRect r = this->geometry();
        return {r.x(), r.y(), r.width(), r.height()};
    }
    void SetBounds(const TBounds& b) { this->setGeometry(b.Left, b.Top, b.Width, b.Height); }

    // The control's own visibility, whether or not its parent is showing.
    bool Visible() const { return !this->isHidden(); }
    void SetVisible(bool visible) { this->setVisible(visible); }

    bool Enabled() const { return this->isEnabled(); }
    void SetEnabled(bool enabled) { this->setEnabled(enabled); }

    void SetFocus() { this->setFocus(Qt::OtherFocusReason); }
    bool Focused() const { return this->hasFocus(); }

    // Places the control above all its siblings.
    void BringToFront() { this->raise(); }
    // True when the control lies above the given sibling.
    bool IsInFrontOf(const QWidget* sibling) const {
        const QWidget* parent = this->parentWidget();
        if (parent == nullptr || sibling->parentWidget() != parent) return false;
        const QObjectList& order = parent->children();  // back to front
        return order.indexOf(const_cast<TControl*>(this)) > order.indexOf(const_cast<QWidget*>(sibling));
    }
};

}  // namespace gui
