#include "ShellTreeAccessible.h"

#include "ShellTreeView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QScrollBar>

namespace ravelmark {

namespace {

// One shown row. It names its node within one generation of the tree (the model's clear
// count): once the nodes were all discarded it is no longer valid.
class RowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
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
        return view_ != nullptr ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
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
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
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
        const int row = view_->RowOf(node_);
        const int top = view_->verticalScrollBar()->value();
        const int height = std::max(1, view_->RowHeight());
        s.invisible = row < 0;
        s.offscreen = row < top || row >= top + view_->viewport()->height() / height + 1;
        return s;
    }

private:
    QPointer<TShellTreeView> view_;
    NodeId node_;
    std::uint64_t clears_;
};

// The view: a tree with the shown rows as its children. Row interfaces are made when first
// asked for and kept (the accessibility cache owns them) until the tree's nodes are discarded.
class TreeAccessible final : public QAccessibleWidget {
public:
    explicit TreeAccessible(TShellTreeView* view) : QAccessibleWidget(view, QAccessible::Tree) {}

    int childCount() const override { return View()->RowCount(); }
    QAccessibleInterface* child(int index) const override {
        return RowInterface(View()->RowNode(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        if (row == nullptr || row->View() != View() || !row->isValid())
            return -1;
        return View()->RowOf(row->Node());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = View()->viewport()->mapFromGlobal(QPoint(x, y));
        return RowInterface(View()->NodeAt(at));
    }
    QAccessibleInterface* focusChild() const override {
        if (!View()->hasFocus())
            return nullptr;
        return RowInterface(FolderTreeModel::NodeOf(View()->currentIndex()));
    }

private:
    TShellTreeView* View() const { return static_cast<TShellTreeView*>(widget()); }

    QAccessibleInterface* RowInterface(NodeId node) const {
        if (node == kNoNode || View()->RowOf(node) < 0)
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

    mutable QHash<NodeId, QAccessible::Id> rows_;
    mutable std::uint64_t clears_ = 0;
};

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
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(RowOf(FolderTreeModel::NodeOf(current)));
    QAccessible::updateAccessibility(&event);
}

} // namespace ravelmark
