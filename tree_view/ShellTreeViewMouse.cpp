// The mouse over a folder tree view: expand buttons, double-clicks, and the drag of a node out
// of the view in automatic drag mode; drops onto the view, which OnDragOver decides.

#include "ShellTreeView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QStyle>

namespace ravelmark {

namespace {
// The view a drag in progress came from. Drags of this kind stay inside the program.
QPointer<TShellTreeView> g_dragSource;
const QString kNodeMime = QStringLiteral("application/x-ravelmark-folder-node");
// The drag becomes active once the pointer is this far from where the drag started.
constexpr int kDragActivation = 5;
} // namespace

void TShellTreeView::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    NotifyAccessibleFocus(currentIndex());
    viewport()->update(); // the selection's colours and the focus frame follow the focus
}

void TShellTreeView::focusOutEvent(QFocusEvent* event) {
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

QObject* TShellTreeView::DragSource() noexcept {
    return g_dragSource.data();
}

void TShellTreeView::mousePressEvent(QMouseEvent* event) {
    ++presses_;
    const QPoint at = event->position().toPoint();
    // A press on an expand button opens or closes its node and selects nothing.
    if (state() != NoState && state() != EditingState)
        return;
    if (const NodeId button = ButtonAt(at); button != kNoNode) {
        pressed_ = false;
        pressedNode_ = kNoNode;
        if (style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) ==
            QEvent::MouseButtonPress) {
            UserToggle(button);
        }
        return;
    }
    pressed_ = dragMode_ == TDragMode::dmAutomatic && event->button() == Qt::LeftButton;
    pressPos_ = at;
    pressedNode_ = NodeAt(at);
    QAbstractItemView::mousePressEvent(event);
}

void TShellTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (state() != NoState || !viewport()->rect().contains(at) || ButtonAt(at) != kNoNode)
        return;
    const NodeId node = NodeAt(at);
    if (node == kNoNode)
        return;
    // The item view reports the double-click (or takes it as a press when the first click went
    // elsewhere) and may start an edit; a plain double-click then opens or closes the node.
    const unsigned pressesBefore = presses_;
    QAbstractItemView::mouseDoubleClickEvent(event);
    if (presses_ != pressesBefore || state() != NoState || !tree_.Valid(node) || RowOf(node) < 0 ||
        !HasChildren(node))
        return;
    UserToggle(node);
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
    if (ButtonAt(event->position().toPoint()) == kNoNode)
        QAbstractItemView::mouseMoveEvent(event);
}

void TShellTreeView::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = false;
    const NodeId button = ButtonAt(event->position().toPoint());
    if (button == kNoNode) {
        QAbstractItemView::mouseReleaseEvent(event);
        return;
    }
    if (state() == DragSelectingState || state() == DraggingState)
        setState(NoState);
    if (style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) ==
        QEvent::MouseButtonRelease) {
        UserToggle(button);
    }
}

void TShellTreeView::StartDrag(NodeId node) {
    // The dragged node becomes the focused and selected one, so SelectedPath names it.
    tree_.Select(node);
    const QModelIndex index = model_->IndexOf(node);
    {
        const SyncScope scope(syncing_);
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
