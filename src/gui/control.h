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

// Makes the keyboard focus move from first to second on Tab. The order also
// holds for a control that takes no focus now (a covered button), for when
// it does again: the toolkit would leave such a control out.
inline void SetTabOrder(QWidget* first, QWidget* second) {
    const Qt::FocusPolicy firstPolicy = first->focusPolicy();
    const Qt::FocusPolicy secondPolicy = second->focusPolicy();
    first->setFocusPolicy(Qt::StrongFocus);
    second->setFocusPolicy(Qt::StrongFocus);
    QWidget::setTabOrder(first, second);
    first->setFocusPolicy(firstPolicy);
    second->setFocusPolicy(secondPolicy);
}

// Whether the Tab key can bring the focus to the control now.
inline bool TakesTabFocus(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled() && w->isVisibleTo(w->window()) &&
           w->focusProxy() == nullptr;
}

// The first control inside container (container itself excluded) that the
// Tab key can bring the focus to, in tab order; nullptr when none.
inline QWidget* FirstTabStop(QWidget* container) {
    for (QWidget* w = container->nextInFocusChain(); w != nullptr && w != container; w = w->nextInFocusChain())
        if (container->isAncestorOf(w) && TakesTabFocus(w)) return w;
    return nullptr;
}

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
