// Painting a folder tree view: the rows in the update area, each with the item delegate (icon,
// text, selection, focus) after its indentation, and the branch area with the dotted lines and
// the expand buttons where they are shown. Everything is read from the core per painted row.

#include "ShellTreeView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

namespace ravelmark {

void TShellTreeView::paintEvent(QPaintEvent* event) {
    executeDelayedItemsLayout(); // the scroll bars follow the rows before they are drawn
    EnsureRows();
    if (rows_.empty() || rowHeight_ <= 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QRect area = event->rect();
    const int top = verticalScrollBar()->value();
    const int count = static_cast<int>(rows_.size());
    const int first = top + std::max(0, area.top()) / rowHeight_;
    for (int row = first; row < count; ++row) {
        const int y = (row - top) * rowHeight_;
        if (y > area.bottom())
            break;
        DrawRow(painter, row, y, base);
    }
}

void TShellTreeView::DrawRow(QPainter& painter, int row, int y,
                             const QStyleOptionViewItem& base) const {
    const NodeId node = rows_[std::size_t(row)];
    const QModelIndex index = model_->IndexOf(node);
    const int width = viewport()->width();
    const bool selected = selectionModel()->isSelected(index);

    QStyleOptionViewItem option = base;
    option.rect = QRect(0, y, width, rowHeight_);
    option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    // Whole rows are selected: the highlight takes the icon in as well as the text.
    option.showDecorationSelected = true;
    if (tree_.Expanded(node))
        option.state |= QStyle::State_Open;
    if (HasChildren(node))
        option.state |= QStyle::State_Children;
    if (HasMoreSiblings(node))
        option.state |= QStyle::State_Sibling;
    if (selected)
        option.state |= QStyle::State_Selected;
    if (hasFocus() && currentIndex() == index)
        option.state |= QStyle::State_HasFocus;
    if (option.state & QStyle::State_Enabled)
        option.palette.setCurrentColorGroup(
            (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive);

    // The branch area: its background as the style wants it for a selected row, then the lines
    // and buttons; the item's own background under the delegate without the selection.
    const int indentation = Indentation(node);
    const QRect branches(0, y, indentation, rowHeight_);
    option.rect = branches;
    option.showDecorationSelected =
        style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &option, this);
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
    const QStyle::State state = option.state;
    option.state &= ~QStyle::State_Selected;
    option.rect = QRect(indentation, y, width - indentation, rowHeight_);
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
    option.state = state;
    option.showDecorationSelected = true;
    if (indent_ > 0)
        DrawBranches(painter, branches, row, selected);

    itemDelegate()->paint(&painter, option, index);
}

void TShellTreeView::DrawBranches(QPainter& painter, const QRect& rect, int row,
                                  bool selected) const {
    const NodeId node = rows_[std::size_t(row)];
    const NodeId topLevel = tree_.Level(tree_.TopNode());
    const int level = static_cast<int>(tree_.Level(node) - topLevel);
    // The columns at the left of the row: one per level, the top level's only when the root is
    // decorated.
    const int outer = showRoot_ ? 0 : 1;
    if (showLines_ && level >= outer) {
        // Dotted lines joining the node to its parent's column.
        QPen pen(palette().color(QPalette::Mid));
        pen.setStyle(Qt::DotLine);
        painter.save();
        painter.setPen(pen);
        const int midY = rect.top() + rect.height() / 2;
        const int x = rect.left() + (level - outer) * indent_ + indent_ / 2;
        painter.drawLine(x, midY, x + indent_ / 2, midY);
        painter.drawLine(x, rect.top(), x, HasMoreSiblings(node) ? rect.bottom() : midY);
        painter.restore();
    }
    if (!showButtons_)
        return;

    // The style's branch indicators, innermost first: this node's (with its button), then one
    // per ancestor's column, telling whether that ancestor has siblings below.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QStyle::State extra = QStyle::State_None;
    if (isEnabled())
        extra |= QStyle::State_Enabled;
    if (hasFocus())
        extra |= QStyle::State_Active;
    if (selected)
        extra |= QStyle::State_Selected;
    QRect primitive(rect.right() + 1 - indent_, rect.top(), indent_, rect.height());
    if (level >= outer) {
        option.rect = primitive;
        option.state = QStyle::State_Item | extra;
        if (HasMoreSiblings(node))
            option.state |= QStyle::State_Sibling;
        if (HasChildren(node))
            option.state |= QStyle::State_Children;
        if (tree_.Expanded(node))
            option.state |= QStyle::State_Open;
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, this);
    }
    NodeId ancestor = tree_.Parent(node);
    for (int column = level - 1; column >= outer && ancestor != kNoNode; --column) {
        primitive.translate(-indent_, 0);
        option.rect = primitive;
        option.state = extra;
        if (HasMoreSiblings(ancestor))
            option.state |= QStyle::State_Sibling;
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, this);
        ancestor = tree_.Parent(ancestor);
    }
}

} // namespace ravelmark
