/*
 * Wraps the toolkit combo box as a non-editable pick list. OnChange follows only the activated
 * signal, which the toolkit emits for the user's choice, so SetItemIndex and AddItem raise no
 * event. BeginUpdate and EndUpdate nest through a depth counter.
 */
#include "gui/combo_box.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

#include "gui/keys.h"
#include "gui/events.h"
#include "gui/qt_text.h"

namespace gui {
namespace {

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

private:
    int height_;
};

}  // namespace

TComboBox::TComboBox(TWinControl* parent, const TBounds& bounds) : TControl<QComboBox>(parent) {
    setEditable(false);
    SetBounds(bounds);
    connect(this, &QComboBox::activated, this, [this] { CallEvent(OnChange); });
}

std::string TComboBox::Item(int index) const { return FromQString(itemText(index)); }

void TComboBox::AddItem(const std::string& text) {
    // Qt selects the first item added to an empty box; adding selects nothing.
    const int selected = currentIndex();
    addItem(ToQString(text));
    // In an empty box the selection goes from -1 to 0 and is set back to -1.
    if (currentIndex() != selected) setCurrentIndex(selected);
}

void TComboBox::ClearItems() { clear(); }

// An index of 5 in a box of 3 items becomes -1.
void TComboBox::SetItemIndex(int index) { setCurrentIndex(index >= 0 && index < count() ? index : -1); }

// The delegate is parented to the box and so lives as long as it.
void TComboBox::SetItemHeight(int pixels) { view()->setItemDelegate(new FixedHeightDelegate(pixels, this)); }

void TComboBox::BeginUpdate() {
    if (updateDepth_++ == 0) setUpdatesEnabled(false);
}

void TComboBox::EndUpdate() {
    // Only the outermost EndUpdate turns painting back on; one call too many is ignored.
    if (updateDepth_ > 0 && --updateDepth_ == 0) setUpdatesEnabled(true);
}

void TComboBox::DropDown() { showPopup(); }

bool TComboBox::DroppedDown() const { return view()->isVisible(); }

void TComboBox::KeyDown(unsigned short) {}

void TComboBox::keyPressEvent(QKeyEvent* event) {
    QComboBox::keyPressEvent(event);
    KeyDown(VirtualKeyFromQt(event->key()));
}

}  // namespace gui
