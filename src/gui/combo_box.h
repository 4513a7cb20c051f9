// A drop-down list box from which the user picks one item (no typing).
#pragma once

#include <QComboBox>
#include <functional>
#include <string>

#include "gui/control.h"

namespace gui {

class TComboBox : public TControl<QComboBox> {
public:
    TComboBox(TWinControl* parent, const TBounds& bounds);

    int ItemCount() const { return count(); }
    std::string Item(int index) const;
    // Appends an item; the selection stays as it was.
    void AddItem(const std::string& text);
    // Removes every item; no item is selected afterwards.
    void ClearItems();

    // The selected item's index, -1 when none is selected. Setting it raises
    // no change event; an index outside the items clears the selection.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);

    // Height of one item of the list, in pixels.
    void SetItemHeight(int pixels);

    // Suspends and resumes repainting while the items are rebuilt.
    void BeginUpdate();
    void EndUpdate();

    // Opens the list; DroppedDown tells whether it is open.
    void DropDown();
    bool DroppedDown() const;

    // Raised when the user picks an item.
    std::function<void()> OnChange;

protected:
    // Called after the ordinary handling of every key pressed in the box,
    // with the key's virtual-key number.
    virtual void KeyDown(unsigned short key);

    void keyPressEvent(QKeyEvent* event) override;

private:
    int updateDepth_ = 0;
};

}  // namespace gui
