#pragma once

// The item model over a folder tree. It owns nothing: an index carries the core's node id, and
// every answer is read from the core when the view asks. Changes the core makes while drawing is
// suspended are published when drawing resumes: one model reset after the nodes were cleared, or
// one row insertion per folder loaded since the last resumption.

#include "FolderTree.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>

#include <vector>

namespace ravelmark {

class FolderTreeModel final : public QAbstractItemModel, public FolderTreeObserver {
    Q_OBJECT

public:
    // Told about what the view must do once the model has published a change.
    class ViewSync {
    public:
        virtual ~ViewSync() = default;
        virtual void SyncExpanded(NodeId node, bool expanded) = 0;
        virtual void SyncSelection(NodeId node) = 0;
        virtual void SyncAfterReset() = 0;
        virtual void SyncMarks() = 0;
        virtual void SetBusy(bool busy) = 0;
    };

    FolderTreeModel(FolderTree& tree, ViewSync& sync, QObject* parent = nullptr);
    ~FolderTreeModel() override;
    Q_DISABLE_COPY_MOVE(FolderTreeModel)

    [[nodiscard]] FolderTree& Tree() const noexcept { return *tree_; }
    [[nodiscard]] QModelIndex IndexOf(NodeId node) const;
    [[nodiscard]] static NodeId NodeOf(const QModelIndex& index) noexcept {
        return index.isValid() ? static_cast<NodeId>(index.internalId()) : kNoNode;
    }

    // Whether the view may show the node's children: the rows of a folder loaded while drawing
    // is suspended, and every row of a tree being rebuilt, wait for the publication.
    [[nodiscard]] bool ChildrenPublished(NodeId node) const {
        return !resetPending_ && (pendingLoads_.empty() || Published(node));
    }
    [[nodiscard]] bool ResetPending() const noexcept { return resetPending_; }

    // How many times the tree's nodes were all discarded (a clear, or a root built anew).
    [[nodiscard]] std::uint64_t ClearCount() const noexcept { return clears_; }

    void SetUseShellImages(bool on) noexcept { useShellImages_ = on; }
    void SetReadOnly(bool on) noexcept { readOnly_ = on; }
    // Renames go through this hook, so that the owner can report a refused rename.
    std::function<void(NodeId node, const std::string& text)> onRename;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // FolderTreeObserver
    void DrawingSuspended() override;
    void DrawingResumed() override;
    void NodesCleared() override;
    void ChildrenLoading(NodeId node) override;
    void NodeChanged(NodeId node) override;
    void ExpandedChanged(NodeId node, bool expanded) override;
    void SelectionChanged(NodeId node) override;
    void BusyChanged(bool busy) override;

private:
    [[nodiscard]] bool Published(NodeId node) const;
    [[nodiscard]] QIcon IconFor(NodeId node) const;

    FolderTree* tree_;
    ViewSync* sync_;
    bool useShellImages_ = true;
    bool readOnly_ = false;

    // Changes held back while drawing is suspended.
    bool resetPending_ = false;
    std::vector<NodeId> pendingLoads_;   // folders whose rows the view has not seen yet
    std::vector<NodeId> pendingChanged_; // nodes whose text or mark changed
    std::vector<std::pair<NodeId, bool>> pendingExpanded_;
    bool selectionPending_ = false;
    std::uint64_t clears_ = 0;

    mutable QHash<QString, QIcon> icons_; // by theme name or file suffix
    mutable QMimeDatabase mimeTypes_;
};

} // namespace ravelmark
