// The rows of a folder tree view: which nodes are shown, where each one is, vertical scrolling,
// hit testing and the keyboard's moves (their widths: ShellTreeViewWidth.cpp). The view keeps only
// the shown nodes' ids; everything else (levels, siblings, expansions, expandable marks) is read
// from the core when it is needed.

#include "ShellTreeView.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace ravelmark {

void TShellTreeView::RowsChanged() {
    rowsDirty_ = true;
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    // The scroll bar follows at the next layout; every query lists the rows first anyway.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TShellTreeView::doItemsLayout() {
    rowsDirty_ = true;
    QAbstractItemView::doItemsLayout();
}

void TShellTreeView::reset() {
    QAbstractItemView::reset();
    RowsChanged();
}

void TShellTreeView::rowsInserted(const QModelIndex& parent, int start, int end) {
    // A folder's rows were published: they show if the folder is open, and its button may change.
    RowsChanged();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void TShellTreeView::EnsureRows() const {
    if (!rowsDirty_)
        return;
    rowsDirty_ = false;
    rows_.clear();
    if (model_ == nullptr || model_->ResetPending() || tree_.Empty())
        return;
    // Room for every node at once: a pane is usually all open, and the vector is not grown
    // twice over. A tree much smaller than the last one gives the room back.
    const std::size_t nodes = tree_.NodeCount();
    if (rows_.capacity() > 2 * nodes + 1024)
        rows_.shrink_to_fit();
    if (rows_.capacity() < nodes)
        rows_.reserve(nodes);
    // Pre-order, stepping over the children of closed nodes and of folders whose rows the model
    // has not published yet. A folder's children are consecutive ids, so each open folder on the
    // way down is a range of ids still to list.
    struct Pending {
        NodeId next;
        NodeId end;
    };
    std::vector<Pending> open;
    const auto enter = [&](NodeId node) {
        const std::uint32_t children = tree_.ChildCount(node);
        if (children > 0 && tree_.Expanded(node) && model_->ChildrenPublished(node)) {
            const NodeId first = tree_.FirstChild(node);
            open.push_back({first, first + children});
        }
    };
    const NodeId top = tree_.TopNode();
    rows_.push_back(top);
    enter(top);
    while (!open.empty()) {
        Pending& level = open.back();
        if (level.next == level.end) {
            open.pop_back();
            continue;
        }
        const NodeId node = level.next++;
        rows_.push_back(node);
        enter(node); // may move `level`, which is not used again
    }
    // Every row is as high as the first one (the delegate's icon and text).
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int height = itemDelegate()->sizeHint(option, model_->IndexOf(top)).height();
    if (height > 0)
        rowHeight_ = height;
    // The rows shown now are measured afresh: a folder closed since takes its wide rows along.
    contentWidth_ = 0;
    const_cast<TShellTreeView*>(this)->UpdateScrollBars();
}

void TShellTreeView::updateGeometries() {
    if (rowsDirty_)
        EnsureRows(); // sets the scroll bars itself
    else
        UpdateScrollBars();
    QAbstractItemView::updateGeometries();
}

void TShellTreeView::UpdateScrollBars() {
    // One scroll step per row; the range ends where the last row is the lowest whole row shown.
    const int count = static_cast<int>(rows_.size());
    int fit = rowHeight_ > 0 ? viewport()->height() / rowHeight_ : count;
    if (count > 0)
        fit = std::max(1, fit);
    verticalScrollBar()->setRange(0, std::max(0, count - fit));
    verticalScrollBar()->setPageStep(std::max(1, fit));
    verticalScrollBar()->setSingleStep(1);
    FitShownRows();
}

void TShellTreeView::scrollContentsBy(int dx, int dy) {
    // Moves an open editor along. Rows scrolled into view may be wider than any seen so far.
    viewport()->scroll(dx, rowHeight_ > 0 ? dy * rowHeight_ : 0);
    if (dy != 0)
        FitShownRows();
}

int TShellTreeView::verticalOffset() const {
    EnsureRows();
    return verticalScrollBar()->value() * rowHeight_;
}

int TShellTreeView::RowCount() const {
    EnsureRows();
    return static_cast<int>(rows_.size());
}

NodeId TShellTreeView::RowNode(int row) const {
    EnsureRows();
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[std::size_t(row)] : kNoNode;
}

int TShellTreeView::RowHeight() const {
    EnsureRows();
    return rowHeight_;
}

int TShellTreeView::RowOf(NodeId node) const {
    EnsureRows();
    if (node == kNoNode || rows_.empty())
        return -1;
    // The rows on the screen first (the current node, an edited one, the one under the
    // pointer), then all of them.
    const int count = static_cast<int>(rows_.size());
    const int top = std::clamp(verticalScrollBar()->value(), 0, count);
    const int shown = rowHeight_ > 0 ? viewport()->height() / rowHeight_ + 2 : 0;
    const auto begin = rows_.begin() + top;
    const auto end = rows_.begin() + std::min(count, top + shown);
    auto found = std::find(begin, end, node);
    if (found == end)
        found = std::find(rows_.begin(), rows_.end(), node);
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

int TShellTreeView::RowAt(int y) const {
    EnsureRows();
    if (rowHeight_ <= 0 || y < 0)
        return -1;
    const long long row = static_cast<long long>(verticalScrollBar()->value()) + y / rowHeight_;
    return row < static_cast<long long>(rows_.size()) ? static_cast<int>(row) : -1;
}

int TShellTreeView::Indentation(NodeId node) const {
    // The top level gets an indent of its own only when the root is decorated.
    const int level = static_cast<int>(tree_.Level(node) - tree_.Level(tree_.TopNode()));
    return (level + (showRoot_ ? 1 : 0)) * indent_;
}

bool TShellTreeView::HasChildren(NodeId node) const {
    // The expandable mark offers the expansion; published children keep it offered.
    return tree_.Expandable(node) ||
           (tree_.ChildCount(node) > 0 && model_->ChildrenPublished(node));
}

bool TShellTreeView::HasMoreSiblings(NodeId node) const {
    return tree_.NextSibling(node) != kNoNode;
}

NodeId TShellTreeView::NodeAt(const QPoint& viewportPos) const {
    // The rows run from the left edge of the content to the widest row's end, which may lie
    // beyond the viewport's sides when scrolled: a row's middle (the item view's selection by
    // keyboard aims there) is still that row.
    const int x = viewportPos.x() + horizontalOffset();
    if (x < 0 || x >= RowsWidth())
        return kNoNode;
    return RowNode(RowAt(viewportPos.y()));
}

QModelIndex TShellTreeView::indexAt(const QPoint& point) const {
    // The whole width of a row is its node's, the indentation included.
    return model_->IndexOf(NodeAt(point));
}

QRect TShellTreeView::visualRect(const QModelIndex& index) const {
    const NodeId node = FolderTreeModel::NodeOf(index);
    const int row = RowOf(node);
    if (row < 0)
        return {};
    const int x = Indentation(node);
    return {x - horizontalOffset(), (row - verticalScrollBar()->value()) * rowHeight_,
            RowsWidth() - x, rowHeight_};
}

QRect TShellTreeView::ButtonRect(int row) const {
    const NodeId node = RowNode(row);
    if (node == kNoNode || !showButtons_ || !HasChildren(node))
        return {};
    // No button beside the top level unless the root is decorated.
    if (!showRoot_ && tree_.Level(node) == tree_.Level(tree_.TopNode()))
        return {};
    QStyleOption option;
    option.initFrom(this);
    option.rect = QRect(Indentation(node) - indent_ - horizontalOffset(),
                        (row - verticalScrollBar()->value()) * rowHeight_, indent_, rowHeight_);
    return style()->subElementRect(QStyle::SE_TreeViewDisclosureItem, &option, this);
}

NodeId TShellTreeView::ButtonAt(const QPoint& pos) const {
    const int row = RowAt(pos.y());
    if (row < 0 || !ButtonRect(row).contains(pos))
        return kNoNode;
    return RowNode(row);
}

bool TShellTreeView::isExpanded(const QModelIndex& index) const {
    const NodeId node = FolderTreeModel::NodeOf(index);
    if (!tree_.Valid(node))
        return false;
    const int row = RowOf(node);
    if (row < 0 || tree_.ChildCount(node) == 0 || !model_->ChildrenPublished(node))
        return tree_.Expanded(node);
    return RowNode(row + 1) == tree_.FirstChild(node);
}

QModelIndex TShellTreeView::indexAbove(const QModelIndex& index) const {
    const int row = RowOf(FolderTreeModel::NodeOf(index));
    return row > 0 ? model_->IndexOf(RowNode(row - 1)) : QModelIndex();
}

QModelIndex TShellTreeView::indexBelow(const QModelIndex& index) const {
    const int row = RowOf(FolderTreeModel::NodeOf(index));
    return row >= 0 ? model_->IndexOf(RowNode(row + 1)) : QModelIndex();
}

void TShellTreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const NodeId node = FolderTreeModel::NodeOf(index);
    if (!tree_.Valid(node))
        return;
    // A node below closed ones is shown by opening them, through the core as the user would
    // (not while the view follows the core, nor while the core is being changed).
    if (!syncing_ && !tree_.DrawingSuspended()) {
        for (NodeId up = tree_.Parent(node); up != kNoNode && state() == NoState;
             up = tree_.Parent(up)) {
            if (!tree_.Expanded(up))
                UserExpand(up);
        }
    }
    const int row = RowOf(node);
    if (row < 0 || rowHeight_ <= 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    const int fit = std::max(1, viewport()->height() / rowHeight_);
    if (hint == EnsureVisible && row >= top && row < top + bar->pageStep())
        return;
    if (hint == PositionAtTop || (hint == EnsureVisible && row < top)) {
        bar->setValue(row);
    } else if (hint == PositionAtCenter) {
        // Centred with a preference for the row above the middle.
        const int above = (viewport()->height() / 2 + rowHeight_ - 1) / rowHeight_;
        bar->setValue(std::max(0, row - above + 1));
    } else { // at the bottom
        bar->setValue(std::max(0, row - fit + 1));
    }
}

void TShellTreeView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (selectionModel() == nullptr || rect.isNull())
        return;
    const QModelIndex index = indexAt(rect.normalized().topLeft());
    if (!index.isValid()) {
        if (command & QItemSelectionModel::Clear)
            selectionModel()->clear();
        return;
    }
    selectionModel()->select(index, command);
}

QRegion TShellTreeView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        for (const QModelIndex& index : range.indexes()) {
            QRect rect = visualRect(index);
            rect.setLeft(0);
            region += rect;
        }
    }
    return region;
}

void TShellTreeView::keyboardSearch(const QString& search) {
    EnsureRows();
    const int count = static_cast<int>(rows_.size());
    if (count == 0)
        return;
    const bool goesOn = typedTime_.isValid() && !search.isEmpty() &&
                        typedTime_.elapsed() <= QApplication::keyboardInputInterval();
    typedTime_.start();
    // A new search starts below the current row; a longer text may still match the current one.
    bool skipCurrent = !goesOn && currentIndex().isValid();
    typed_ = goesOn ? typed_ + search : search;
    // The same key again and again ("ddd") steps through the rows starting with it.
    const bool sameKey = typed_.size() > 1 && typed_.count(typed_.back()) == typed_.size();
    skipCurrent = skipCurrent || sameKey;
    const QString text = sameKey ? QString(typed_.front()) : typed_;
    int start = std::max(0, RowOf(FolderTreeModel::NodeOf(currentIndex())));
    if (skipCurrent)
        start = (start + 1) % count;
    for (int i = 0; i < count; ++i) {
        const QModelIndex index = model_->IndexOf(rows_[std::size_t((start + i) % count)]);
        if (index.data(Qt::DisplayRole).toString().startsWith(text, Qt::CaseInsensitive)) {
            setCurrentIndex(index);
            return;
        }
    }
}

QModelIndex TShellTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    EnsureRows();
    const int count = static_cast<int>(rows_.size());
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model_->IndexOf(RowNode(0));
    const NodeId node = FolderTreeModel::NodeOf(current);
    const int row = std::max(0, RowOf(node));
    if (isRightToLeft() && (cursorAction == MoveLeft || cursorAction == MoveRight))
        cursorAction = cursorAction == MoveLeft ? MoveRight : MoveLeft;
    const int page = rowHeight_ > 0 ? viewport()->height() / rowHeight_ : 0;
    switch (cursorAction) {
    case MoveNext:
    case MoveDown:
        return model_->IndexOf(RowNode(std::min(row + 1, count - 1)));
    case MovePrevious:
    case MoveUp:
        return model_->IndexOf(RowNode(std::max(row - 1, 0)));
    case MovePageDown:
        // A page down goes as many whole rows as the viewport holds, a page up as many rows
        // as it touches, as a tree view's pages go.
        return model_->IndexOf(RowNode(row + page < count ? row + page : count - 1));
    case MovePageUp: {
        const int up = rowHeight_ > 0 ? (viewport()->height() + rowHeight_ - 1) / rowHeight_ : 0;
        return model_->IndexOf(RowNode(std::max(0, row - up)));
    }
    case MoveHome:
        return model_->IndexOf(RowNode(0));
    case MoveEnd:
        return model_->IndexOf(RowNode(count - 1));
    case MoveLeft:
        // An open node closes; a closed one (or a leaf) goes to its parent.
        if (tree_.Expanded(node)) {
            UserCollapse(node);
        } else if (const NodeId parent = tree_.Parent(node); parent != kNoNode) {
            return model_->IndexOf(parent);
        }
        break;
    case MoveRight:
        // A closed node that offers children opens; an open one goes to its first child.
        if (!tree_.Expanded(node) && HasChildren(node)) {
            UserExpand(node);
        } else if (const NodeId below = RowNode(row + 1);
                   below != kNoNode && tree_.Parent(below) == node) {
            return model_->IndexOf(below);
        }
        break;
    }
    return current;
}

} // namespace ravelmark
