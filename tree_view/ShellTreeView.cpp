#include "ShellTreeView.h"

#include "Exceptions.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>

namespace ravelmark {

namespace {
// The view a drag in progress came from. Drags of this kind stay inside the program.
QPointer<TShellTreeView> g_dragSource;
const QString kNodeMime = QStringLiteral("application/x-ravelmark-folder-node");
// The drag becomes active once the pointer is this far from where the drag started.
constexpr int kDragActivation = 5;

// Brings the view in line with the core without the view's signals asking the core again.
class SyncScope {
public:
    explicit SyncScope(int& depth) : depth_(depth) { ++depth_; }
    ~SyncScope() { --depth_; }
    SyncScope(const SyncScope&) = delete;
    SyncScope& operator=(const SyncScope&) = delete;

private:
    int& depth_;
};
} // namespace

TShellTreeView::TShellTreeView(ShellNamespace& ns, QWidget* parent)
    : QTreeView(parent), tree_(ns), model_(std::make_unique<FolderTreeModel>(
                                        tree_, static_cast<FolderTreeModel::ViewSync&>(*this))) {
    setModel(model_.get());
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setIndentation(19);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setExpandsOnDoubleClick(true);
    // Drops are decided by OnDragOver; QTreeView's own item drag and drop stays off (which
    // also switches drops off, so they are switched on again after it).
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    model_->onRename = [this](NodeId node, const std::string& text) {
        RunGuarded([&] { tree_.Rename(node, text); });
    };
    connect(this, &QTreeView::expanded, this, &TShellTreeView::OnViewExpanded);
    connect(this, &QTreeView::collapsed, this, &TShellTreeView::OnViewCollapsed);
}

TShellTreeView::~TShellTreeView() {
    // The model observes the tree; it goes first.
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
    setRootIsDecorated(on);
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

NodeId TShellTreeView::NodeAt(const QPoint& viewportPos) const {
    return FolderTreeModel::NodeOf(indexAt(viewportPos));
}

void TShellTreeView::drawBranches(QPainter* painter, const QRect& rect,
                                  const QModelIndex& index) const {
    if (showLines_) {
        // Dotted lines joining each node to its parent's column.
        QPen pen(palette().color(QPalette::Mid));
        pen.setStyle(Qt::DotLine);
        painter->save();
        painter->setPen(pen);
        const int indent = indentation();
        const int midY = rect.top() + rect.height() / 2;
        int level = 0;
        for (QModelIndex i = index.parent(); i.isValid(); i = i.parent())
            ++level;
        const int offset = rootIsDecorated() ? 0 : -1;
        if (level + offset >= 0) {
            const int x = rect.left() + (level + offset) * indent + indent / 2;
            painter->drawLine(x, midY, x + indent / 2, midY);
            const bool last = index.row() + 1 >= model()->rowCount(index.parent());
            painter->drawLine(x, rect.top(), x, last ? midY : rect.bottom());
        }
        painter->restore();
    }
    if (showButtons_)
        QTreeView::drawBranches(painter, rect, index);
}

void TShellTreeView::keyPressEvent(QKeyEvent* event) {
    // "*" would expand a whole subtree behind the core's back.
    if (event->key() == Qt::Key_Asterisk) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TShellTreeView::OnViewExpanded(const QModelIndex& index) {
    if (syncing_)
        return;
    const NodeId node = FolderTreeModel::NodeOf(index);
    RunGuarded([&] { tree_.Expand(node); });
    // Vetoed, or failed part-way: the view follows the core.
    if (tree_.Valid(node) && !tree_.Expanded(node)) {
        SyncScope scope(syncing_);
        collapse(model_->IndexOf(node));
    }
}

void TShellTreeView::OnViewCollapsed(const QModelIndex& index) {
    if (syncing_)
        return;
    const NodeId node = FolderTreeModel::NodeOf(index);
    RunGuarded([&] { tree_.Collapse(node); });
    if (tree_.Valid(node) && tree_.Expanded(node)) {
        SyncScope scope(syncing_);
        expand(model_->IndexOf(node));
    }
}

void TShellTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (!syncing_)
        tree_.Select(FolderTreeModel::NodeOf(current));
}

void TShellTreeView::SyncExpanded(NodeId node, bool on) {
    SyncScope scope(syncing_);
    setExpanded(model_->IndexOf(node), on);
}

void TShellTreeView::SyncSelection(NodeId node) {
    SyncScope scope(syncing_);
    const QModelIndex index = model_->IndexOf(node);
    if (index.isValid())
        setCurrentIndex(index);
    else
        selectionModel()->clear();
}

void TShellTreeView::SyncAfterReset() {
    SyncScope scope(syncing_);
    // The view forgot every expansion: restore those the core holds. (The view's own
    // expandAll() was measured slower here, and heavier: it lays out every row at once.) The
    // view's expanded() signal would only come back here, so it is held for the loop.
    {
        const QSignalBlocker quiet(this);
        for (NodeId node = 0; node < tree_.NodeCount(); ++node) {
            if (tree_.Expanded(node) && tree_.ChildCount(node) > 0)
                setExpanded(model_->IndexOf(node), true);
        }
    }
    SyncSelection(tree_.Selected());
}

void TShellTreeView::SyncMarks() {
    // A lost mark removes the expand button; the view caches it in its layout.
    scheduleDelayedItemsLayout();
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
    NodeId node = event->reason() == QContextMenuEvent::Mouse ? NodeAt(event->pos()) : kNoNode;
    if (node == kNoNode)
        node = tree_.Selected();
    if (node == kNoNode)
        return;
    RunGuarded([&] { ShowContextMenu(node, event->globalPos()); });
    event->accept();
}

void TShellTreeView::ShowContextMenu(NodeId node, const QPoint& globalPos) {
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
    rename->setEnabled(model_->flags(model_->IndexOf(node)).testFlag(Qt::ItemIsEditable) &&
                       tree_.Item(node).CanRename());
    QAction* copy = menu.addAction(tr("Copy Path"));
    copy->setEnabled(hasPath);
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

namespace ravelmark {

QObject* TShellTreeView::DragSource() noexcept {
    return g_dragSource.data();
}

void TShellTreeView::mousePressEvent(QMouseEvent* event) {
    pressed_ = dragMode_ == TDragMode::dmAutomatic && event->button() == Qt::LeftButton;
    pressPos_ = event->position().toPoint();
    QTreeView::mousePressEvent(event);
}

void TShellTreeView::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint delta = event->position().toPoint() - pressPos_;
        const int away = std::max(std::abs(delta.x()), std::abs(delta.y()));
        if (away >= std::max(QApplication::startDragDistance(), kDragActivation)) {
            pressed_ = false;
            const NodeId node = NodeAt(pressPos_);
            if (node != kNoNode)
                RunGuarded([&] { StartDrag(node); });
            return;
        }
        return; // a press that may still become a drag selects nothing by moving
    }
    QTreeView::mouseMoveEvent(event);
}

void TShellTreeView::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = false;
    QTreeView::mouseReleaseEvent(event);
}

void TShellTreeView::StartDrag(NodeId node) {
    // The dragged node becomes the focused and selected one, so SelectedPath names it.
    tree_.Select(node);
    const QModelIndex index = model_->IndexOf(node);
    {
        SyncScope scope(syncing_);
        setCurrentIndex(index);
    }
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(kNodeMime, QByteArray::number(node));
    drag->setMimeData(mime);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(iconSize().isValid() ? iconSize() : QSize(16, 16)));
    g_dragSource = this;
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    g_dragSource = nullptr;
}

bool TShellTreeView::AcceptsDrag(QDropEvent* event, TDragState state) {
    if (!event->mimeData()->hasFormat(kNodeMime) || !OnDragOver)
        return false;
    bool accept = true;
    const QPoint at = event->position().toPoint();
    RunGuarded([&] { OnDragOver(this, DragSource(), at.x(), at.y(), state, accept); });
    return accept;
}

void TShellTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (AcceptsDrag(event, TDragState::dsDragEnter))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TShellTreeView::dragMoveEvent(QDragMoveEvent* event) {
    // The whole pane is one drop target, whatever node the pointer is over.
    if (AcceptsDrag(event, TDragState::dsDragMove))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TShellTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
}

void TShellTreeView::dropEvent(QDropEvent* event) {
    if (!AcceptsDrag(event, TDragState::dsDragMove) || !OnDragDrop) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QPoint at = event->position().toPoint();
    QObject* source = DragSource();
    RunGuarded([&] { OnDragDrop(this, source, at.x(), at.y()); });
}

} // namespace ravelmark
