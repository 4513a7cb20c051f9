// A page container: named pages of which exactly one is shown at a time,
// each filling the container.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "gui/control.h"

namespace gui {

class TNotebook : public TControl<QWidget> {
public:
    TNotebook(TWinControl* parent, const TBounds& bounds);

    // Appends a page; the first page added is the one shown.
    TWinControl* AddPage(const std::string& caption);

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TWinControl* Page(int index) const { return pages_.at(static_cast<std::size_t>(index)).widget; }
    // The page captions, in index order.
    std::vector<std::string> Pages() const;

    int PageIndex() const { return pageIndex_; }
    // Shows the page and hides the previous one. An index that is negative,
    // not below the page count, or the current one is ignored.
    void SetPageIndex(int index);

    // Raised after another page was shown.
    std::function<void()> OnPageChanged;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PageEntry {
        std::string caption;
        TWinControl* widget;
    };
    std::vector<PageEntry> pages_;
    int pageIndex_ = -1;
};

}  // namespace gui
