#include "ShellTreeAccessible.h"

#include "ShellTreeView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QScrollBar>

#include <cstdlib>

namespace ravelmark {

namespace {

class TreeAccessible;

// The interface of a node's row, made when first asked for and kept until the nodes are
// discarded; nullptr for no node or a view without its interface.
QAccessibleInterface* RowInterfaceOf(TShellTreeView* view, NodeId node);

// Whether the view shows the node: rows are listed, and every node above it is open. Asked of
// the core, node by node up, rather than of the rows (a search through them).
bool Shown(const TShellTreeView& view, NodeId node) {
    const FolderTree& tree = view.Tree();
    if (!tree.Valid(node) || view.RowCount() == 0)
        return false;
    for (NodeId up = tree.Parent(node); up != kNoNode; up = tree.Parent(up))
        if (!tree.Expanded(up))
            return false;
    return true;
}

// One row. A screen reader walks the rows as the tree they are: an open row's children are the
// rows of its items, so its parent is the row of the folder that holds it and its level is its
// depth below the view. Each row is also the cell of its row in the view's table, as in Qt's own
// tree views (the desktop's bridge gives a tree item the role of a table cell, named "tree
// item"). It names its node within one generation of the tree (the model's clear count): once
// the nodes were all discarded it is no longer valid.
class RowAccessible final : public QAccessibleInterface,
                            public QAccessibleActionInterface,
                            public QAccessibleTableCellInterface {
public:
    RowAccessible(TShellTreeView* view, NodeId node)
        : view_(view), node_(node), clears_(view->Model().ClearCount()) {}

    [[nodiscard]] NodeId Node() const noexcept { return node_; }
    [[nodiscard]] TShellTreeView* View() const { return view_.data(); }

    bool isValid() const override {
        return view_ != nullptr && view_->Model().ClearCount() == clears_ &&
               view_->Tree().Valid(node_);
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return view_ != nullptr ? view_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        if (view_ == nullptr)
            return nullptr;
        const NodeId up = isValid() ? view_->Tree().Parent(node_) : kNoNode;
        if (up != kNoNode)
            return RowInterfaceOf(view_.data(), up);
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    // An open row's children are its items' rows; a closed one has none on the screen.
    int childCount() const override {
        if (!isValid() || !view_->Tree().Expanded(node_) || !Shown(*view_, node_))
            return 0;
        return static_cast<int>(view_->Tree().ChildCount(node_));
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        return RowInterfaceOf(view_.data(),
                              view_->Tree().Child(node_, static_cast<std::uint32_t>(index)));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        if (row == nullptr || row->View() != View() || !row->isValid() || childCount() == 0 ||
            view_->Tree().Parent(row->Node()) != node_)
            return -1;
        return static_cast<int>(view_->Tree().Row(row->Node()));
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return view_->IndexOf(node_).data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect rect = view_->visualRect(view_->IndexOf(node_));
        if (!rect.isValid())
            return {};
        return {view_->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // Press makes the row the current (and selected) one; toggle opens or closes it, through
    // the core as the keyboard would.
    QStringList actionNames() const override {
        if (!isValid())
            return {};
        QStringList names{pressAction()};
        if (state().expandable)
            names << toggleAction();
        return names;
    }
    void doAction(const QString& name) override {
        if (!isValid())
            return;
        const QModelIndex index = view_->IndexOf(node_);
        if (name == pressAction()) {
            view_->setCurrentIndex(index);
        } else if (name == toggleAction()) {
            if (view_->isExpanded(index))
                view_->collapse(index);
            else
                view_->expand(index);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const FolderTree& tree = view_->Tree();
        const QModelIndex index = view_->IndexOf(node_);
        s.selectable = true;
        s.focusable = true;
        s.selected = view_->selectionModel()->isSelected(index);
        s.focused = view_->hasFocus() && view_->currentIndex() == index;
        s.expandable = tree.Expandable(node_) || tree.ChildCount(node_) > 0;
        s.expanded = s.expandable && view_->isExpanded(index);
        s.collapsed = s.expandable && !s.expanded;
        const bool shown = Shown(*view_, node_);
        s.invisible = !shown;
        if (!shown) {
            s.offscreen = true;
            return s;
        }
        const int row = view_->RowOf(node_);
        const int top = view_->verticalScrollBar()->value();
        const int height = std::max(1, view_->RowHeight());
        s.offscreen = row < top || row >= top + view_->viewport()->height() / height + 1;
        return s;
    }

    // QAccessibleTableCellInterface: the row's place among the shown rows, one column wide.
    bool isSelected() const override { return isValid() && state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return isValid() ? view_->RowOf(node_) : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override {
        return view_ != nullptr ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }

private:
    QPointer<TShellTreeView> view_;
    NodeId node_;
    std::uint64_t clears_;
};

// The view: a tree whose one child is the top node's row, and a table of the shown rows (one
// column, each cell a row's interface), whose selection is the view's selected row.
class TreeAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TreeAccessible(TShellTreeView* view) : QAccessibleWidget(view, QAccessible::Tree) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return TopNode() != kNoNode ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? RowInterface(TopNode()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        if (row == nullptr || row->View() != View() || !row->isValid())
            return -1;
        return row->Node() == TopNode() ? 0 : -1;
    }
    // The row under the point, however deep: what a reader's pointer review asks for.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = View()->viewport()->mapFromGlobal(QPoint(x, y));
        return RowInterface(View()->NodeAt(at));
    }
    QAccessibleInterface* focusChild() const override {
        if (!View()->hasFocus())
            return nullptr;
        return RowInterface(FolderTreeModel::NodeOf(View()->currentIndex()));
    }

    // QAccessibleTableInterface: the rows as shown, in one column.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return column == 0 ? RowInterface(View()->RowNode(row)) : nullptr;
    }
    int selectedCellCount() const override { return SelectedRow() >= 0 ? 1 : 0; }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        if (QAccessibleInterface* cell = cellAt(SelectedRow(), 0))
            cells << cell;
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return selectedCellCount(); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return View()->RowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        const int row = SelectedRow();
        return row >= 0 ? QList<int>{row} : QList<int>{};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return row >= 0 && row == SelectedRow(); }
    // One row is selected at a time: selecting a row makes it the current one.
    bool selectRow(int row) override {
        const NodeId node = View()->RowNode(row);
        if (node == kNoNode)
            return false;
        View()->setCurrentIndex(View()->IndexOf(node));
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    QAccessibleInterface* RowInterface(NodeId node) const {
        if (node == kNoNode || !Shown(*View(), node))
            return nullptr;
        const std::uint64_t clears = View()->Model().ClearCount();
        if (clears != clears_) {
            // The nodes the kept rows named are gone.
            for (const QAccessible::Id id : std::as_const(rows_))
                QAccessible::deleteAccessibleInterface(id);
            rows_.clear();
            clears_ = clears;
        }
        if (const auto found = rows_.constFind(node); found != rows_.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* row = new RowAccessible(View(), node);
        rows_.insert(node, QAccessible::registerAccessibleInterface(row));
        return row;
    }

private:
    TShellTreeView* View() const { return static_cast<TShellTreeView*>(widget()); }
    NodeId TopNode() const {
        const NodeId top = View()->Tree().TopNode();
        return Shown(*View(), top) ? top : kNoNode;
    }
    int SelectedRow() const {
        const NodeId node = View()->Tree().Selected();
        return Shown(*View(), node) ? View()->RowOf(node) : -1;
    }

    mutable QHash<NodeId, QAccessible::Id> rows_;
    mutable std::uint64_t clears_ = 0;
};

QAccessibleInterface* RowInterfaceOf(TShellTreeView* view, NodeId node) {
    if (view == nullptr)
        return nullptr;
    auto* tree = dynamic_cast<TreeAccessible*>(QAccessible::queryAccessibleInterface(view));
    return tree != nullptr ? tree->RowInterface(node) : nullptr;
}

QAccessibleInterface* MakeInterface(const QString& key, QObject* object) {
    if (key != QLatin1String(TShellTreeView::staticMetaObject.className()))
        return nullptr;
    auto* view = qobject_cast<TShellTreeView*>(object);
    return view != nullptr ? new TreeAccessible(view) : nullptr;
}

} // namespace

void InstallShellTreeAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(&MakeInterface);
        return true;
    }();
    (void)installed;
}

void TShellTreeView::NotifyAccessibleFocus(const QModelIndex& current) {
    if (!QAccessible::isActive() || !current.isValid() || !hasFocus())
        return;
    QAccessibleInterface* row = RowInterfaceOf(this, FolderTreeModel::NodeOf(current));
    if (row == nullptr)
        return;
    QAccessibleEvent event(row, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

int TShellTreeView::AccessibleRowCount() const {
    return QAccessible::isActive() ? RowCount() : -1;
}

void TShellTreeView::NotifyAccessibleExpansion(NodeId node, std::uint64_t clears, int rowsBefore) {
    if (rowsBefore < 0 || !QAccessible::isActive() || model_->ClearCount() != clears ||
        !tree_.Valid(node))
        return;
    QAccessibleInterface* row = RowInterfaceOf(this, node);
    if (row == nullptr)
        return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent state(row, changed);
    QAccessible::updateAccessibility(&state);
    // The rows that came or went below it: in the table of rows, and as the row's children.
    const int rowsAfter = RowCount();
    if (rowsAfter == rowsBefore)
        return;
    const bool added = rowsAfter > rowsBefore;
    const int first = RowOf(node) + 1;
    QAccessibleTableModelChangeEvent rows(this,
                                          added ? QAccessibleTableModelChangeEvent::RowsInserted
                                                : QAccessibleTableModelChangeEvent::RowsRemoved);
    rows.setFirstRow(first);
    rows.setLastRow(first + std::abs(rowsAfter - rowsBefore) - 1);
    QAccessible::updateAccessibility(&rows);
    if (!added)
        return;
    for (std::uint32_t i = 0; i < tree_.ChildCount(node); ++i) {
        if (QAccessibleInterface* child = RowInterfaceOf(this, tree_.Child(node, i))) {
            QAccessibleEvent created(child, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&created);
        }
    }
}

} // namespace ravelmark
