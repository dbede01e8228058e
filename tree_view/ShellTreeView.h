#pragma once

// A folder tree on the screen: a QTreeView over FolderTreeModel. Every expansion the user asks
// for (double-click, keyboard, expand button) goes through the core, so OnExpanding can veto it,
// and collapsing asks OnCollapsing.

#include "FolderTree.h"
#include "FolderTreeModel.h"
#include "GuardHook.h"

#include <QTreeView>

#include <functional>
#include <memory>

class QMimeData;

namespace ravelmark {

class TShellTreeView : public QTreeView, private FolderTreeModel::ViewSync {
    Q_OBJECT

public:
    // Every entry from Qt into program code runs through the guard (it reports errors).
    using Guard = GuardHook;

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

    // Drag and drop between controls. With automatic drag mode, a press that moves out of the
    // drag distance makes the node under the press the selected node and starts a drag of it.
    enum class TDragMode { dmManual, dmAutomatic };
    enum class TDragState { dsDragEnter, dsDragMove, dsDragLeave };
    void SetDragMode(TDragMode mode) noexcept { dragMode_ = mode; }
    [[nodiscard]] TDragMode DragMode() const noexcept { return dragMode_; }
    // Asked while a drag passes over the view, with Accept true on entry; the handler decides.
    // A view without OnDragOver refuses every drag.
    std::function<void(TShellTreeView* Sender, QObject* Source, int X, int Y, TDragState State,
                       bool& Accept)>
        OnDragOver;
    std::function<void(TShellTreeView* Sender, QObject* Source, int X, int Y)> OnDragDrop;
    // The source of the drag in progress that this view started (null when none).
    [[nodiscard]] static QObject* DragSource() noexcept;
    // Opens an item's path with the desktop's default handler (the context menu's "Open").
    std::function<void(const std::string& path)> openPath;

    // What "Copy Path" puts on the clipboard for a path: the text, and a file URL (caller owns).
    [[nodiscard]] static QMimeData* PathMimeData(const std::string& path);

    [[nodiscard]] NodeId NodeAt(const QPoint& viewportPos) const;
    [[nodiscard]] QModelIndex IndexOf(NodeId node) const { return model_->IndexOf(node); }

protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    void RunGuarded(const std::function<void()>& action);

private:
    void OnViewExpanded(const QModelIndex& index);
    void OnViewCollapsed(const QModelIndex& index);
    void ShowContextMenu(NodeId node, const QPoint& globalPos);
    void StartDrag(NodeId node);
    [[nodiscard]] bool AcceptsDrag(QDropEvent* event, TDragState state);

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
    TDragMode dragMode_ = TDragMode::dmManual;
    bool pressed_ = false; // the left button went down in automatic drag mode
    QPoint pressPos_;
    int syncing_ = 0; // > 0 while the view is brought in line with the core
    int busy_ = 0;
};

} // namespace ravelmark
