/*
 * Cuts a widget's rectangle into strips along its edges and gives the client control the rest.
 * SetAlign finds or makes the parent's layout and appends an entry; setGeometry, run by Qt or
 * through Realign, then works through the entries one side at a time. Within a side, the order of
 * entries_ is the order of placement. A bar's current width or height is its thickness, so
 * changing it moves its neighbours only at the next pass.
 */
#include "AlignLayout.h"

#include <QWidget>

#include <algorithm>
#include <array>

namespace ravelmark {

TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // The window has no smallest or largest size of its own; the layout imposes none either.
    setSizeConstraint(QLayout::SetNoConstraint);
}

TAlignLayout::~TAlignLayout() = default;

void TAlignLayout::Add(QWidget* control, TAlign side) {
    // Comes before the entry is stored, because Qt first takes a control that is already laid out
    // from its old layout.
    addChildWidget(control);
    entries_.push_back({std::make_unique<QWidgetItem>(control), side});
    invalidate();
}

void TAlignLayout::addItem(QLayoutItem* item) {
    // Reached only through QLayout's generic addWidget; such a control fills the client area.
    entries_.push_back({std::unique_ptr<QLayoutItem>(item), TAlign::alClient});
    invalidate();
}

QLayoutItem* TAlignLayout::itemAt(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return entries_[static_cast<std::size_t>(index)].item.get();
}

QLayoutItem* TAlignLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    const auto at = entries_.begin() + index;
    // Ownership passes to the caller; without the release, erasing the entry would delete the
    // item.
    QLayoutItem* item = at->item.release();
    entries_.erase(at);
    invalidate();
    return item;
}

int TAlignLayout::count() const {
    return static_cast<int>(entries_.size());
}

QSize TAlignLayout::sizeHint() const {
    return {0, 0};
}

QSize TAlignLayout::minimumSize() const {
    return {0, 0};
}

QWidget* TAlignLayout::NeighbourTowardsEdge(const QWidget* control) const {
    QWidget* before = nullptr;
    // Stays alClient for a control without an entry; the second loop then never meets it and the
    // result is nullptr.
    TAlign side = TAlign::alClient;
    for (const Entry& entry : entries_)
        if (entry.item->widget() == control)
            side = entry.side;
    for (const Entry& entry : entries_) {
        QWidget* widget = entry.item->widget();
        if (widget == control)
            return before;
        if (widget != nullptr && entry.side == side && !widget->isHidden())
            before = widget;
    }
    return nullptr;
}

int TAlignLayout::SideBarsWidth() const {
    int width = 0;
    for (const Entry& entry : entries_) {
        const QWidget* widget = entry.item->widget();
        // A control whose window is not shown yet is not visible, but not hidden either, so it
        // still counts.
        if (widget != nullptr && !widget->isHidden() &&
            (entry.side == TAlign::alLeft || entry.side == TAlign::alRight))
            width += widget->width();
    }
    return width;
}

void TAlignLayout::Realign() {
    // Without this, activate takes the layout as up to date and places nothing.
    invalidate();
    activate();
}

void TAlignLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // The free rectangle, shrunk from its edges as controls take their strips.
    int left = rect.left();
    int top = rect.top();
    // One past the last pixel, unlike QRect::right(), so that right - left is the free width.
    int right = rect.left() + rect.width();
    int bottom = rect.top() + rect.height();
    // Top and bottom strips go first and span the full width. In 200 x 100 with a top of 20, a
    // bottom of 10 and a left bar of 50, the bar is 70 high and the client gets 150 x 70 at (50,
    // 20).
    constexpr std::array kOrder{TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                                TAlign::alClient};
    for (const TAlign side : kOrder) {
        for (const Entry& entry : entries_) {
            QWidget* widget = entry.item->widget();
            if (entry.side != side || widget == nullptr || widget->isHidden())
                continue;
            // Set on the widget itself: a QWidgetItem would bend the rectangle to the control's
            // size hints and style margins, and the design places controls to the pixel.
            const int freeWidth = std::max(0, right - left);
            const int freeHeight = std::max(0, bottom - top);
            switch (side) {
            case TAlign::alTop:
                widget->setGeometry(left, top, freeWidth, widget->height());
                // Read again after placing, as the widget's own size limits may have changed the
                // height.
                top += widget->height();
                break;
            case TAlign::alBottom:
                widget->setGeometry(left, bottom - widget->height(), freeWidth, widget->height());
                bottom -= widget->height();
                break;
            case TAlign::alLeft:
                widget->setGeometry(left, top, widget->width(), freeHeight);
                left += widget->width();
                break;
            case TAlign::alRight:
                widget->setGeometry(right - widget->width(), top, widget->width(), freeHeight);
                right -= widget->width();
                break;
            case TAlign::alClient:
                // Takes nothing off the free rectangle, so several visible client controls share
                // the same place.
                widget->setGeometry(left, top, freeWidth, freeHeight);
                break;
            }
        }
    }
}

TAlignLayout& AlignLayoutOf(QWidget* parent) {
    if (auto* existing = qobject_cast<TAlignLayout*>(parent->layout()))
        return *existing;
    // The widget takes ownership of its layout.
    return *new TAlignLayout(parent);
}

void SetAlign(QWidget* control, TAlign side) {
    AlignLayoutOf(control->parentWidget()).Add(control, side);
}

} // namespace ravelmark
