#include "ShellTreeView.h"

#include "Exceptions.h"
#include "ShellTreeAccessible.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace ravelmark {

TShellTreeView::TShellTreeView(ShellNamespace& ns, QWidget* parent)
    : QAbstractItemView(parent), tree_(ns),
      model_(std::make_unique<FolderTreeModel>(tree_,
                                               static_cast<FolderTreeModel::ViewSync&>(*this))) {
    InstallShellTreeAccessible();
    KeepInactiveSelectionApart();
    setModel(model_.get());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // One row per step of the scroll bar, as a tree view scrolls; sideways by pixels, as far as
    // the widest row that came into view (ShellTreeViewWidth.cpp).
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Drops are decided by OnDragOver; the item view's own drag and drop stays off (which also
    // switches drops off, so they are switched on again after it).
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    model_->onRename = [this](NodeId node, const std::string& text) {
        RunGuarded([&] { (void)RunWaiting(node, [&] { tree_.Rename(node, text); }); });
    };
    // The rows name nodes of the tree being cleared: forget them before anything paints.
    connect(model_.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        rows_.clear();
        rowsDirty_ = false;
    });
}

TShellTreeView::~TShellTreeView() {
    // The model observes the tree; it goes first.
    rows_.clear();
    rowsDirty_ = false;
    setModel(nullptr);
    model_.reset();
    while (busy_ > 0) {
        --busy_;
        QGuiApplication::restoreOverrideCursor();
    }
}

void TShellTreeView::RunGuarded(const std::function<void()>& action) {
    ravelmark::RunGuarded(guard_, action);
}

void TShellTreeView::SetShowButtons(bool on) {
    showButtons_ = on;
    viewport()->update();
}

void TShellTreeView::SetShowLines(bool on) {
    showLines_ = on;
    viewport()->update();
}

void TShellTreeView::SetShowRoot(bool on) {
    showRoot_ = on;
    updateGeometries();
    viewport()->update();
}

void TShellTreeView::SetIndent(int pixels) {
    indent_ = std::max(0, pixels);
    updateGeometries();
    viewport()->update();
}

void TShellTreeView::SetReadOnly(bool on) {
    model_->SetReadOnly(on);
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                       : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

void TShellTreeView::SetUseShellImages(bool on) {
    model_->SetUseShellImages(on);
    viewport()->update();
}

void TShellTreeView::keyPressEvent(QKeyEvent* event) {
    // The Menu key and Shift+F10 open the context menu at the current row, as desktop views do.
    // On X the Menu key comes as a context menu event before its key press, which then goes to
    // the open menu; other platforms (and Shift+F10 everywhere) leave it to the view.
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        event->accept();
        ShowKeyboardContextMenu();
        return;
    }
    const NodeId current = FolderTreeModel::NodeOf(currentIndex());
    // "*" opens the current node's whole subtree, as a desktop tree view's key does: through the
    // core, node by node, so that the handlers' rules (the list pane's depth) hold.
    if (event->key() == Qt::Key_Asterisk) {
        event->accept();
        if (tree_.Valid(current) && !tree_.DrawingSuspended())
            UserExpandSubtree(current);
        return;
    }
    // "+" and "-" open and close the current node, as a tree view's keys do; the key then goes
    // on to the item view (which searches the rows for the typed text).
    if (tree_.Valid(current) && !tree_.DrawingSuspended()) {
        if (event->key() == Qt::Key_Plus && !tree_.Expanded(current))
            UserExpand(current);
        else if (event->key() == Qt::Key_Minus && tree_.Expanded(current))
            UserCollapse(current);
    }
    QAbstractItemView::keyPressEvent(event);
}

void TShellTreeView::UserExpand(NodeId node) {
    if (syncing_ || !tree_.Valid(node))
        return;
    const std::uint64_t clears = model_->ClearCount();
    const int rowsBefore = AccessibleRowCount();
    // A veto, or a load that failed part-way, leaves the core's state, which the rows show.
    RunGuarded([&] {
        if (expansionRunner_)
            expansionRunner_(node, [&] { tree_.Expand(node); });
        else
            tree_.Expand(node);
    });
    NotifyAccessibleExpansion(node, clears, rowsBefore);
}

void TShellTreeView::UserExpandSubtree(NodeId node) {
    if (syncing_ || !tree_.Valid(node))
        return;
    // One publication of the rows at the end rather than one listing of them per folder; the
    // runner shows the progress window and Stop when the walk takes long.
    const auto expandAll = [&] {
        const FolderTree::DrawingSuspension suspension(tree_);
        tree_.ExpandSubtree(node);
    };
    const std::uint64_t clears = model_->ClearCount();
    const int rowsBefore = AccessibleRowCount();
    RunGuarded([&] {
        if (expansionRunner_)
            expansionRunner_(node, expandAll);
        else
            expandAll();
    });
    NotifyAccessibleExpansion(node, clears, rowsBefore);
}

void TShellTreeView::UserCollapse(NodeId node) {
    if (syncing_ || !tree_.Valid(node))
        return;
    const std::uint64_t clears = model_->ClearCount();
    const int rowsBefore = AccessibleRowCount();
    RunGuarded([&] { tree_.Collapse(node); });
    NotifyAccessibleExpansion(node, clears, rowsBefore);
}

void TShellTreeView::UserToggle(NodeId node) {
    if (tree_.Valid(node) && tree_.Expanded(node))
        UserCollapse(node);
    else
        UserExpand(node);
}

void TShellTreeView::expand(const QModelIndex& index) {
    const NodeId node = FolderTreeModel::NodeOf(index);
    if (tree_.Valid(node) && !tree_.Expanded(node))
        UserExpand(node);
}

void TShellTreeView::collapse(const QModelIndex& index) {
    const NodeId node = FolderTreeModel::NodeOf(index);
    if (tree_.Valid(node) && tree_.Expanded(node))
        UserCollapse(node);
}

void TShellTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    NotifyAccessibleFocus(current);
    if (!syncing_)
        tree_.Select(FolderTreeModel::NodeOf(current));
}

void TShellTreeView::SyncExpanded(NodeId, bool) {
    RowsChanged();
}

void TShellTreeView::SyncSelection(NodeId node) {
    const SyncScope scope(syncing_);
    const QModelIndex index = model_->IndexOf(node);
    if (index.isValid())
        setCurrentIndex(index);
    else
        selectionModel()->clear();
}

void TShellTreeView::SyncAfterReset() {
    // Nothing per node to replay: the rows are listed from the core's expansions when next used.
    RowsChanged();
    SyncSelection(tree_.Selected());
}

void TShellTreeView::SyncMarks() {
    // A lost mark removes the expand button, which is drawn from the core.
    viewport()->update();
}

void TShellTreeView::SetBusy(bool busy) {
    if (busy) {
        ++busy_;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busy_ > 0) {
        --busy_;
        QGuiApplication::restoreOverrideCursor();
    }
}

void TShellTreeView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Mouse) {
        // From the keyboard the pointer may be anywhere: the menu belongs to the current row.
        event->accept();
        ShowKeyboardContextMenu();
        return;
    }
    NodeId node = NodeAt(event->pos());
    if (node == kNoNode)
        node = tree_.Selected();
    if (node == kNoNode)
        return;
    RunGuarded([&] { ShowContextMenu(node, event->globalPos()); });
    event->accept();
}

void TShellTreeView::ShowKeyboardContextMenu() {
    NodeId node = FolderTreeModel::NodeOf(currentIndex());
    if (!tree_.Valid(node))
        node = tree_.Selected();
    if (!tree_.Valid(node) || tree_.DrawingSuspended())
        return;
    const QModelIndex index = model_->IndexOf(node);
    scrollTo(index);
    QRect rect = visualRect(index);
    // Below the start of the row's text, as a file manager places it; the view's corner when the
    // row is not in view (a pane narrower than the indentation).
    QPoint at =
        rect.isValid() ? QPoint(rect.left() + Indentation(node), rect.bottom()) : QPoint(0, 0);
    at.setX(std::clamp(at.x(), 0, std::max(0, viewport()->width() - 1)));
    const QPoint global = viewport()->mapToGlobal(at);
    RunGuarded([&] { ShowContextMenu(node, global); });
}

bool TShellTreeView::RunWaiting(NodeId node, const std::function<void()>& step) {
    if (!waitRunner_) {
        step();
        return true;
    }
    return waitRunner_(node, step);
}

void TShellTreeView::ShowContextMenu(NodeId node, const QPoint& globalPos) {
    // Whether the item may take a new name is asked of its file system, which may not answer: a
    // stopped question shows no menu.
    bool canRename = false;
    if (model_->flags(model_->IndexOf(node)).testFlag(Qt::ItemIsEditable) &&
        !RunWaiting(node, [&] { canRename = tree_.Item(node).CanRename(); }))
        return;
    // The question may have let the event loop run: the node must still be there.
    if (!tree_.Valid(node))
        return;
    // While the menu is open the node under the pointer counts as the selected one.
    const NodeId previous = tree_.Selected();
    if (rightClickSelect_)
        tree_.Select(node);
    const std::string path = tree_.Item(node).ParsingPath();
    const bool hasPath = !path.empty() && path.front() == '/';

    QMenu menu(this);
    QAction* open = menu.addAction(tr("Open"));
    open->setEnabled(hasPath && openPath != nullptr);
    QAction* rename = menu.addAction(tr("Rename"));
    rename->setEnabled(canRename);
    QAction* copy = menu.addAction(tr("Copy Path"));
    copy->setEnabled(hasPath);
    QAction* copyList = listMimeData ? menu.addAction(tr("Copy List")) : nullptr;
    std::vector<QAction*> windowActions;
    if (!windowMenuEntries.empty())
        menu.addSeparator();
    for (const WindowMenuEntry& entry : windowMenuEntries)
        windowActions.push_back(menu.addAction(entry.text));
    menu.setDefaultAction(open);
    QAction* chosen = menu.exec(globalPos);

    if (rightClickSelect_ && tree_.Valid(previous))
        tree_.Select(previous);
    if (chosen == open)
        openPath(path);
    else if (chosen == rename)
        edit(model_->IndexOf(node));
    else if (chosen == copy)
        QGuiApplication::clipboard()->setMimeData(PathMimeData(path));
    else if (chosen != nullptr && chosen == copyList)
        QGuiApplication::clipboard()->setMimeData(listMimeData());
    for (std::size_t i = 0; i < windowActions.size(); ++i) {
        // The entry may replace the view's nodes (a listing) or open a window of its own; the
        // node is valid here, the menu changed no node.
        if (chosen == windowActions[i]) {
            const std::function<void(NodeId)> run = windowMenuEntries[i].run;
            run(node);
        }
    }
}

QMimeData* TShellTreeView::PathMimeData(const std::string& path) {
    // The text is for reading and pasting into text fields; the file URL carries the path's
    // exact bytes, percent-encoded byte by byte, so a name that is not UTF-8 survives the trip.
    const QByteArray bytes = QByteArray::fromStdString(path);
    auto* mime = new QMimeData;
    mime->setText(QFile::decodeName(bytes));
    mime->setData(QStringLiteral("text/uri-list"),
                  "file://" + bytes.toPercentEncoding("/") + "\r\n");
    return mime;
}

} // namespace ravelmark
