#pragma once

// A folder tree on the screen: a QTreeView over FolderTreeModel. Every expansion the user asks
// for (double-click, keyboard, expand button) goes through the core, so OnExpanding can veto it,
// and collapsing asks OnCollapsing.

#include "FolderTree.h"
#include "FolderTreeModel.h"

#include <QTreeView>

#include <functional>
#include <memory>

namespace ravelmark {

class TShellTreeView : public QTreeView, private FolderTreeModel::ViewSync {
    Q_OBJECT

public:
    // Every entry from Qt into program code runs through the guard (it reports errors).
    using Guard = std::function<void(const std::function<void()>&)>;

    explicit TShellTreeView(ShellNamespace& ns, QWidget* parent = nullptr);
    ~TShellTreeView() override;
    Q_DISABLE_COPY_MOVE(TShellTreeView)

    [[nodiscard]] FolderTree& Tree() noexcept { return tree_; }
    [[nodiscard]] const FolderTree& Tree() const noexcept { return tree_; }
    [[nodiscard]] FolderTreeModel& Model() noexcept { return *model_; }

    // The folder tree's operations, as the windows use them.
    [[nodiscard]] const std::string& Root() const noexcept { return tree_.Root(); }
    void SetRoot(const std::string& designator) { tree_.SetRoot(designator); }
    [[nodiscard]] std::string SelectedPath() const { return tree_.SelectedPath(); }
    void SuspendDrawing() { tree_.SuspendDrawing(); }
    void ResumeDrawing() { tree_.ResumeDrawing(); }
    void ClearNodes() { tree_.ClearNodes(); }
    void ExpandAll() { tree_.ExpandAll(); }
    void SetObjectTypes(TShellObjectTypes types) { tree_.SetObjectTypes(types); }
    // Builds the root once the owning window is fully loaded.
    void Loaded() { tree_.Loaded(); }

    // Settings.
    void SetShowButtons(bool on);
    void SetShowLines(bool on);
    void SetShowRoot(bool on);
    void SetIndent(int pixels) { setIndentation(pixels); }
    void SetRightClickSelect(bool on) noexcept { rightClickSelect_ = on; }
    void SetReadOnly(bool on);
    void SetUseShellImages(bool on);
    [[nodiscard]] bool ShowButtons() const noexcept { return showButtons_; }
    [[nodiscard]] bool ShowLines() const noexcept { return showLines_; }

    void SetGuard(Guard guard) { guard_ = std::move(guard); }
    // Opens an item's path with the desktop's default handler (the context menu's "Open").
    std::function<void(const std::string& path)> openPath;

    [[nodiscard]] NodeId NodeAt(const QPoint& viewportPos) const;
    [[nodiscard]] QModelIndex IndexOf(NodeId node) const { return model_->IndexOf(node); }

protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

    void RunGuarded(const std::function<void()>& action);

private:
    void OnViewExpanded(const QModelIndex& index);
    void OnViewCollapsed(const QModelIndex& index);
    void ShowContextMenu(NodeId node, const QPoint& globalPos);

    // FolderTreeModel::ViewSync
    void SyncExpanded(NodeId node, bool expanded) override;
    void SyncSelection(NodeId node) override;
    void SyncAfterReset() override;
    void SyncMarks() override;
    void SetBusy(bool busy) override;

    FolderTree tree_;
    std::unique_ptr<FolderTreeModel> model_;
    Guard guard_;
    bool showButtons_ = true;
    bool showLines_ = true;
    bool rightClickSelect_ = true;
    int syncing_ = 0; // > 0 while the view is brought in line with the core
    int busy_ = 0;
};

} // namespace ravelmark
