// The width of a folder tree view's rows: the horizontal scroll range, which follows the widest
// row that came into view, and the tooltip that shows a name the viewport cuts. A desktop tree
// view scrolls sideways rather than leave a long name unreadable.
//
// Only the rows in the viewport are measured, when they come into view (the rows listed anew, a
// resize, a vertical scroll, a changed text): the range may grow as wider rows come into view,
// as item views sized to their contents do, and a pane of a million rows is never measured
// whole.

#include "ShellTreeView.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace ravelmark {

namespace {
// A step of the horizontal scroll bar's arrows, in pixels.
constexpr int kHorizontalStep = 20;
} // namespace

int TShellTreeView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int TShellTreeView::RowWidth(NodeId node) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return Indentation(node) + itemDelegate()->sizeHint(option, model_->IndexOf(node)).width();
}

int TShellTreeView::RowsWidth() const {
    return std::max(viewport()->width() + horizontalOffset(), contentWidth_);
}

void TShellTreeView::FitShownRows() {
    const int count = static_cast<int>(rows_.size());
    if (rowHeight_ > 0 && count > 0) {
        const int top = std::clamp(verticalScrollBar()->value(), 0, count - 1);
        // The rows the viewport touches, a part-shown one at the bottom included.
        const int shown = (viewport()->height() + rowHeight_ - 1) / rowHeight_;
        const int end = std::min(count, top + std::max(1, shown));
        for (int row = top; row < end; ++row)
            contentWidth_ = std::max(contentWidth_, RowWidth(rows_[std::size_t(row)]));
    }
    QScrollBar* bar = horizontalScrollBar();
    const int width = viewport()->width();
    bar->setRange(0, std::max(0, contentWidth_ - width));
    bar->setPageStep(std::max(1, width));
    bar->setSingleStep(kHorizontalStep);
}

void TShellTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    // A renamed row may be wider now.
    if (!rowsDirty_)
        FitShownRows();
}

bool TShellTreeView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        RunGuarded([&] { ShowCutNameTip(help->pos(), help->globalPos()); });
        return true;
    }
    return QAbstractItemView::viewportEvent(event);
}

void TShellTreeView::ShowCutNameTip(const QPoint& pos, const QPoint& globalPos) {
    const NodeId node = NodeAt(pos);
    if (node == kNoNode) {
        QToolTip::hideText();
        return;
    }
    // Cut at either side: its end past the viewport's right edge, or its start scrolled away.
    const int left = Indentation(node) - horizontalOffset();
    const int right = RowWidth(node) - horizontalOffset();
    if (left >= 0 && right <= viewport()->width()) {
        QToolTip::hideText();
        return;
    }
    // As text, whatever a name holds: "<b>" in a file name is no markup.
    const QModelIndex index = model_->IndexOf(node);
    QToolTip::showText(
        globalPos,
        Qt::convertFromPlainText(index.data(Qt::DisplayRole).toString(), Qt::WhiteSpaceNormal),
        viewport(), visualRect(index));
}

} // namespace ravelmark
