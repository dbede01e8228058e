/*
 * Answers a Qt view's questions about the folder tree straight from the core and turns the core's
 * notifications into model signals and view sync calls. While drawing is suspended, changes are
 * queued, and a loaded folder keeps reporting no rows. DrawingResumed then replays them: either
 * one reset that replaces everything else, or row insertions, changed nodes, expansions and the
 * selection, in that order, because later steps rely on rows the earlier ones announced.
 */
#include "FolderTreeModel.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStyle>

#include <algorithm>

namespace ravelmark {

FolderTreeModel::FolderTreeModel(FolderTree& tree, ViewSync& sync, QObject* parent)
    : QAbstractItemModel(parent), tree_(&tree), sync_(&sync) {
    // The destructor detaches again through the same pointer, so the tree must outlive the model.
    tree_->SetObserver(this);
}

FolderTreeModel::~FolderTreeModel() {
    tree_->SetObserver(nullptr);
}

bool FolderTreeModel::Published(NodeId node) const {
    return std::find(pendingLoads_.begin(), pendingLoads_.end(), node) == pendingLoads_.end();
}

QModelIndex FolderTreeModel::IndexOf(NodeId node) const {
    // The top node's parent is kNoNode, so parent() ends here with an invalid index, which is how
    // Qt names the root.
    if (node == kNoNode || !tree_->Valid(node))
        return {};
    return createIndex(static_cast<int>(tree_->Row(node)), 0, static_cast<quintptr>(node));
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // rowCount is 0 during a reset and for unpublished folders, so no index is handed out for rows
    // the view has not been told of.
    if (row < 0 || column != 0 || row >= rowCount(parent))
        return {};
    // The invisible root has a single child, the top node; the check above has left only row 0 of
    // a tree that is not empty.
    if (!parent.isValid())
        return createIndex(row, 0, static_cast<quintptr>(tree_->TopNode()));
    const NodeId node = tree_->Child(NodeOf(parent), static_cast<std::uint32_t>(row));
    return createIndex(row, 0, static_cast<quintptr>(node));
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    const NodeId node = NodeOf(child);
    // During a reset the view may still paint the rows it laid out before it: their ids may
    // name nodes of the tree being built, which the view must not see yet.
    if (resetPending_ || node == kNoNode || !tree_->Valid(node))
        return {};
    return IndexOf(tree_->Parent(node));
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (resetPending_)
        return 0;
    if (!parent.isValid())
        return tree_->Empty() ? 0 : 1;
    if (parent.column() != 0)
        return 0;
    const NodeId node = NodeOf(parent);
    if (!tree_->Valid(node) || !Published(node))
        return 0;
    return static_cast<int>(tree_->ChildCount(node));
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

// May be true while rowCount is 0: a folder marked expandable whose children are not loaded or
// published yet must still offer to open.
bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid())
        return rowCount(parent) > 0;
    const NodeId node = NodeOf(parent);
    if (resetPending_ || !tree_->Valid(node))
        return false;
    // The expandable mark decides whether a node offers to expand; a node keeps it while it
    // has children.
    return tree_->Expandable(node) || rowCount(parent) > 0;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const NodeId node = NodeOf(index);
    if (resetPending_ || !tree_->Valid(node))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole: {
        const std::string_view text = tree_->Text(node);
        return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    }
    case Qt::DecorationRole:
        return useShellImages_ ? QVariant(IconFor(node)) : QVariant();
    default:
        return {};
    }
}

QIcon FolderTreeModel::IconFor(NodeId node) const {
    const TShellFolder& item = tree_->Item(node);
    const bool open = tree_->Selected() == node;
    QString name = QString::fromStdString(item.Namespace().IconName(item, open));
    if (name == QLatin1String("text-x-generic")) {
        // Files: the icon of the type their name suggests; looked up once per suffix.
        const std::string_view text = tree_->Text(node);
        const QString suffix =
            QFileInfo(
                QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size()))))
                .suffix();
        // The "*." prefix keeps suffix keys apart from theme names in the shared cache. For
        // "a.tar.gz" the suffix is "gz" and the key "*.gz", which also serves as the file name for
        // the MIME lookup; that lookup goes by the name alone and reads no file.
        const QString key = QStringLiteral("*.") + suffix;
        auto found = icons_.constFind(key);
        if (found != icons_.constEnd())
            return *found;
        const QString themeName =
            suffix.isEmpty()
                ? name
                : mimeTypes_.mimeTypeForFile(key, QMimeDatabase::MatchExtension).iconName();
        QIcon icon = QIcon::fromTheme(themeName, QIcon::fromTheme(name));
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        icons_.insert(key, icon);
        return icon;
    }
    auto found = icons_.constFind(name);
    if (found != icons_.constEnd())
        return *found;
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(item.IsFolder() ? QStyle::SP_DirIcon
                                                                   : QStyle::SP_FileIcon);
    icons_.insert(name, icon);
    return icon;
}

bool FolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const NodeId node = NodeOf(index);
    if (role != Qt::EditRole || !tree_->Valid(node) || !onRename)
        return false;
    // The edit starts from the shown text, which is lossy: control bytes show as "?" and bytes
    // that are not UTF-8 as U+FFFD. An edit that ends with that very text renames nothing, else
    // the real name would be replaced by its lossy picture.
    const QString typed = value.toString();
    if (typed == data(index, Qt::EditRole).toString())
        return false;
    const QByteArray bytes = QFile::encodeName(typed);
    onRename(node, bytes.toStdString());
    // True says the rename was handed to the hook, not that it succeeded.
    return true;
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (!readOnly_)
        f |= Qt::ItemIsEditable;
    return f;
}

// Nothing to prepare: the handlers that may act at once ask the core whether drawing is suspended.
void FolderTreeModel::DrawingSuspended() {}

void FolderTreeModel::NodesCleared() {
    // Counted even when a reset is already pending, since holders of node ids compare this number:
    // two clears before one resumption add 2 but cause one reset.
    ++clears_;
    if (resetPending_)
        return;
    // Everything the view knew is gone; it must not ask about any of it until the reset.
    beginResetModel();
    resetPending_ = true;
    // The queued ids name discarded nodes, and the reset makes the view read everything afresh.
    pendingLoads_.clear();
    pendingChanged_.clear();
    pendingExpanded_.clear();
}

void FolderTreeModel::ChildrenLoading(NodeId node) {
    // From here until the insertion is published, rowCount answers 0 for this folder.
    if (!resetPending_)
        pendingLoads_.push_back(node);
}

void FolderTreeModel::NodeChanged(NodeId node) {
    if (resetPending_)
        return;
    if (tree_->DrawingSuspended()) {
        pendingChanged_.push_back(node);
        return;
    }
    const QModelIndex at = IndexOf(node);
    emit dataChanged(at, at);
    sync_->SyncMarks();
}

void FolderTreeModel::ExpandedChanged(NodeId node, bool expanded) {
    if (resetPending_)
        return;
    if (tree_->DrawingSuspended()) {
        pendingExpanded_.emplace_back(node, expanded);
        return;
    }
    sync_->SyncExpanded(node, expanded);
}

void FolderTreeModel::SelectionChanged(NodeId node) {
    if (resetPending_ || tree_->DrawingSuspended()) {
        // A flag is enough: only the selection in force at resumption matters, and it is read from
        // the core then.
        selectionPending_ = true;
        return;
    }
    sync_->SyncSelection(node);
}

void FolderTreeModel::BusyChanged(bool busy) {
    // Passed on at once, even while drawing is suspended.
    sync_->SetBusy(busy);
}

void FolderTreeModel::DrawingResumed() {
    if (resetPending_) {
        // Must be cleared before endResetModel, during which the view asks for rows and would
        // still be told 0.
        resetPending_ = false;
        endResetModel();
        selectionPending_ = false;
        sync_->SyncAfterReset();
        return;
    }
    // Publish each loaded folder's rows, parents before children (the order they were loaded).
    while (!pendingLoads_.empty()) {
        const NodeId node = pendingLoads_.front();
        const int count = tree_->Valid(node) ? static_cast<int>(tree_->ChildCount(node)) : 0;
        // A folder without children, or whose parent is itself still waiting, leaves the queue
        // without an insertion; the view knows no row to insert under in the latter case.
        if (count > 0 && Published(tree_->Parent(node))) {
            beginInsertRows(IndexOf(node), 0, count - 1);
            // Erased between begin and end: rowCount must give 0 before the insertion and the full
            // count once endInsertRows lets the view ask. Three children are announced as rows 0
            // to 2.
            pendingLoads_.erase(pendingLoads_.begin());
            endInsertRows();
        } else {
            pendingLoads_.erase(pendingLoads_.begin());
        }
    }
    for (NodeId node : pendingChanged_) {
        const QModelIndex at = IndexOf(node);
        emit dataChanged(at, at);
    }
    // Noted before the list is emptied, so that a whole batch costs one SyncMarks.
    const bool marksChanged = !pendingChanged_.empty();
    pendingChanged_.clear();
    if (marksChanged)
        sync_->SyncMarks();
    // Walks a local list, as a sync call may report another expansion and append to the member.
    const auto expanded = std::move(pendingExpanded_);
    pendingExpanded_.clear();
    for (const auto& [node, on] : expanded)
        sync_->SyncExpanded(node, on);
    if (selectionPending_) {
        // Cleared before the call, so that a selection change held back during it is not lost.
        selectionPending_ = false;
        sync_->SyncSelection(tree_->Selected());
    }
}

} // namespace ravelmark
