// Painting a folder tree view: the rows in the update area, each with the item delegate (icon,
// text, selection, focus) after its indentation, and the branch area with the dotted lines and
// the expand buttons where they are shown. Everything is read from the core per painted row.
// The selection shows in the active colours only in the pane that has the keyboard.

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

void TShellTreeView::changeEvent(QEvent* event) {
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        KeepInactiveSelectionApart();
}

void TShellTreeView::KeepInactiveSelectionApart() {
    // Some styles (Fusion, which Qt uses where no desktop theme is loaded) give the inactive
    // selection the active one's colours, and then nothing tells the pane with the keyboard from
    // the other. There the inactive selection is drawn in the highlight toned down towards the
    // background, with the ordinary text colour on it, as desktop styles draw it.
    QPalette colours = palette();
    const QColor active = colours.color(QPalette::Active, QPalette::Highlight);
    if (colours.color(QPalette::Inactive, QPalette::Highlight) != active)
        return;
    const QColor base = colours.color(QPalette::Inactive, QPalette::Base);
    const auto toned = [](int highlight, int background) {
        return (2 * highlight + 3 * background) / 5;
    };
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     QColor(toned(active.red(), base.red()), toned(active.green(), base.green()),
                            toned(active.blue(), base.blue())));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Inactive, QPalette::Text));
    setPalette(colours);
}

void TShellTreeView::DrawRow(QPainter& painter, int row, int y,
                             const QStyleOptionViewItem& base) const {
    const NodeId node = rows_[std::size_t(row)];
    const QModelIndex index = model_->IndexOf(node);
    // Rows are as wide as the widest one measured, scrolled sideways by the horizontal offset.
    const int left = -horizontalOffset();
    const int width = RowsWidth();
    const bool selected = selectionModel()->isSelected(index);

    QStyleOptionViewItem option = base;
    option.rect = QRect(left, y, width, rowHeight_);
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
    // The pane with the keyboard draws in the active colours and frames its current row; the
    // other pane's selection is drawn in the inactive colours, so the user sees where keys go.
    const bool focused = hasFocus();
    if (focused && currentIndex() == index)
        option.state |= QStyle::State_HasFocus;
    option.state.setFlag(QStyle::State_Active, focused);
    if (option.state & QStyle::State_Enabled) {
        option.palette.setCurrentColorGroup(focused ? QPalette::Active : QPalette::Inactive);
        // Some styles take the selection's colours from the active group whatever the state
        // says (Fusion does for item views): the inactive ones are given in every group.
        if (!focused) {
            for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
                option.palette.setBrush(role, option.palette.brush(QPalette::Inactive, role));
        }
    }

    // The branch area: its background as the style wants it for a selected row, then the lines
    // and buttons; the item's own background under the delegate without the selection.
    const int indentation = Indentation(node);
    const QRect branches(left, y, indentation, rowHeight_);
    option.rect = branches;
    option.showDecorationSelected =
        style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &option, this);
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
    const QStyle::State state = option.state;
    option.state &= ~QStyle::State_Selected;
    option.rect = QRect(left + indentation, y, width - indentation, rowHeight_);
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
