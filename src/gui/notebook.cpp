/*
 * Keeps a list of caption and page-widget pairs, each page a child as large as the notebook. Only
 * the page at pageIndex_ is visible. AddPage shows the first page and hides later ones,
 * SetPageIndex swaps visibility and raises OnPageChanged, and resizeEvent keeps every page filling
 * the notebook.
 */
#include "gui/notebook.h"

#include "gui/events.h"

namespace gui {

TNotebook::TNotebook(TWinControl* parent, const TBounds& bounds) : TControl<QWidget>(parent) {
    SetBounds(bounds);
}

TWinControl* TNotebook::AddPage(const std::string& caption) {
    auto* page = new QWidget(this);
    page->setGeometry(rect());
    pages_.push_back({caption, page});
    // pageIndex_ stays -1 until the first page is added.
    if (pageIndex_ < 0) {
        pageIndex_ = 0;
    } else {
        page->hide();
    }
    return page;
}

std::vector<std::string> TNotebook::Pages() const {
    std::vector<std::string> captions;
    for (const PageEntry& p : pages_) captions.push_back(p.caption);
    return captions;
}

void TNotebook::SetPageIndex(int index) {
    if (index < 0 || index >= PageCount() || index == pageIndex_) return;
    QWidget* previous = pageIndex_ >= 0 ? Page(pageIndex_) : nullptr;
    pageIndex_ = index;
    Page(index)->show();
    if (previous != nullptr) previous->hide();
    CallEvent(OnPageChanged);
}

void TNotebook::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const PageEntry& p : pages_) p.widget->setGeometry(rect());
}

}  // namespace gui
