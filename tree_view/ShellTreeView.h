#pragma once

// A folder tree on the screen, drawn straight from the core: the view keeps no state per node,
// only the ids of the rows it shows (4 bytes a row), listed again when the core's expansions
// change. FolderTreeModel stays the source of texts, icons, flags and renames, and of the indexes
// that selection, the current node and editing use. Every expansion the user asks for
// (double-click, keyboard, expand button) goes through the core, so OnExpanding can veto it, and
// collapsing asks OnCollapsing.

#include "FolderTree.h"
#include "FolderTreeModel.h"
#include "GuardHook.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMimeData;

namespace ravelmark {

class TShellTreeView : public QAbstractItemView, private FolderTreeModel::ViewSync {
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
    void SetIndent(int pixels);
    [[nodiscard]] int Indent() const noexcept { return indent_; }
    [[nodiscard]] bool ShowRoot() const noexcept { return showRoot_; }
    void SetRightClickSelect(bool on) noexcept { rightClickSelect_ = on; }
    void SetReadOnly(bool on);
    void SetUseShellImages(bool on);
    [[nodiscard]] bool ShowButtons() const noexcept { return showButtons_; }
    [[nodiscard]] bool ShowLines() const noexcept { return showLines_; }

    void SetGuard(Guard guard) { guard_ = std::move(guard); }

    // Runs each expansion the user asks for (the button, a double-click, the keyboard and its
    // "*" for a whole subtree, assistive technology), inside the guard: `expand` asks the core to
    // open the node, which may load its folder. The window keeps itself answering there while a
    // load takes long, and may end it. Without a runner the expansion runs at once.
    using ExpansionRunner = std::function<void(NodeId node, const std::function<void()>& expand)>;
    void SetExpansionRunner(ExpansionRunner runner) { expansionRunner_ = std::move(runner); }
    // Runs the questions about one item (node) that may wait on its file system (whether the
    // context menu offers "Rename", and the rename an in-place edit ends with), inside the guard;
    // false when the step did not end (the user stopped it), and the menu or rename then does
    // nothing. Without a runner the step runs at once.
    using WaitRunner = std::function<bool(NodeId node, const std::function<void()>& step)>;
    void SetWaitRunner(WaitRunner runner) { waitRunner_ = std::move(runner); }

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
    // What "Copy List" puts on the clipboard (caller owns); a view without it has no such entry.
    std::function<QMimeData*()> listMimeData;
    // Entries the window adds below the view's own in the context menu: the window's tasks that
    // a keyboard user reaches there. Each runs, once the menu has closed, for the node the menu
    // was opened on.
    struct WindowMenuEntry {
        QString text;
        std::function<void(NodeId node)> run;
    };
    std::vector<WindowMenuEntry> windowMenuEntries;

    // What "Copy Path" puts on the clipboard for a path: the text, and a file URL (caller owns).
    [[nodiscard]] static QMimeData* PathMimeData(const std::string& path);

    [[nodiscard]] NodeId NodeAt(const QPoint& viewportPos) const;
    [[nodiscard]] QModelIndex IndexOf(NodeId node) const { return model_->IndexOf(node); }

    // The rows as shown: how many, which node each one is, the row of a node (-1 when it is not
    // shown, below a collapsed node), and the height every row has.
    [[nodiscard]] int RowCount() const;
    [[nodiscard]] NodeId RowNode(int row) const;
    [[nodiscard]] int RowOf(NodeId node) const;
    [[nodiscard]] int RowHeight() const;

    // Whether the view shows the node open: its children in the rows below it (a node that is
    // not shown: the core's expansion, which shows once its parents open).
    [[nodiscard]] bool isExpanded(const QModelIndex& index) const;
    // The user's expansion and collapse of a node, as the button or the keyboard asks for it:
    // through the core, so the handlers can veto.
    void expand(const QModelIndex& index);
    void collapse(const QModelIndex& index);
    [[nodiscard]] QModelIndex indexAbove(const QModelIndex& index) const;
    [[nodiscard]] QModelIndex indexBelow(const QModelIndex& index) const;

    // QAbstractItemView
    [[nodiscard]] QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    [[nodiscard]] QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void reset() override;
    // Typing goes to the next shown row whose text starts with what was typed (within the
    // keyboard interval), from the row below the current one, round to the top.
    void keyboardSearch(const QString& search) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    [[nodiscard]] int horizontalOffset() const override;
    [[nodiscard]] int verticalOffset() const override;
    [[nodiscard]] bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    [[nodiscard]] QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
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
    // Brings the view in line with the core without the view's own changes (the current node)
    // asking the core again.
    class SyncScope {
    public:
        explicit SyncScope(int& depth) : depth_(depth) { ++depth_; }
        ~SyncScope() { --depth_; }
        SyncScope(const SyncScope&) = delete;
        SyncScope& operator=(const SyncScope&) = delete;

    private:
        int& depth_;
    };

    // The user asks for a node to open or close: the core decides.
    void UserExpand(NodeId node);
    void UserCollapse(NodeId node);
    // The user asks for a node and everything below it to open ("*").
    void UserExpandSubtree(NodeId node);
    // Closes an open node, opens a closed one (a button press, a double-click).
    void UserToggle(NodeId node);
    // The core's expansions (or the rows the model publishes) changed: the rows are listed again
    // before they are next used.
    void RowsChanged();
    // Lists the rows again if they changed; const because every query may need it first.
    void EnsureRows() const;
    void UpdateScrollBars();
    // Measures the rows in the viewport and widens the horizontal range to the widest row seen
    // since the rows were last listed; never more rows than the viewport shows.
    void FitShownRows();
    // The width a row needs to show its node whole: indentation, icon and text.
    [[nodiscard]] int RowWidth(NodeId node) const;
    // The width every row is drawn at: the viewport's, or the widest row measured.
    [[nodiscard]] int RowsWidth() const;
    // Shows the whole name of the row at pos in a tooltip when the viewport cuts that row.
    void ShowCutNameTip(const QPoint& pos, const QPoint& globalPos);
    [[nodiscard]] int RowAt(int y) const;
    [[nodiscard]] int Indentation(NodeId node) const;
    [[nodiscard]] bool HasChildren(NodeId node) const;
    [[nodiscard]] bool HasMoreSiblings(NodeId node) const;
    // The node whose expand button is at the point, if buttons are shown; else kNoNode.
    [[nodiscard]] NodeId ButtonAt(const QPoint& pos) const;
    [[nodiscard]] QRect ButtonRect(int row) const;
    // Gives the inactive selection colours of its own where the style has none apart.
    void KeepInactiveSelectionApart();
    void DrawRow(QPainter& painter, int row, int y, const QStyleOptionViewItem& base) const;
    void DrawBranches(QPainter& painter, const QRect& rect, int row, bool selected) const;
    void NotifyAccessibleFocus(const QModelIndex& current);
    // Tells assistive technology that the user opened or closed node: its new state, and the
    // rows that came or went below it. rowsBefore is AccessibleRowCount() before the change (-1
    // when nothing listens), clears the model's clear count then.
    [[nodiscard]] int AccessibleRowCount() const;
    void NotifyAccessibleExpansion(NodeId node, std::uint64_t clears, int rowsBefore);
    void ShowContextMenu(NodeId node, const QPoint& globalPos);
    // The menu the Menu key or Shift+F10 opens: for the current row, below its text.
    void ShowKeyboardContextMenu();
    // Runs `step`, a question about `node`, through the wait runner; whether it ended.
    bool RunWaiting(NodeId node, const std::function<void()>& step);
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
    ExpansionRunner expansionRunner_;
    WaitRunner waitRunner_;
    // The visible rows' nodes in the order shown; valid while !rowsDirty_. Rows of a tree whose
    // reset the model has not published yet are never listed.
    mutable std::vector<NodeId> rows_;
    mutable bool rowsDirty_ = true;
    mutable int rowHeight_ = 0;
    // The widest row measured since the rows were last listed: the horizontal scroll range.
    // Only rows that came into view are ever measured, so a pane of a million rows costs the
    // same as one of a screenful.
    mutable int contentWidth_ = 0;
    int indent_ = 19;
    bool showRoot_ = false;
    bool showButtons_ = true;
    bool showLines_ = true;
    bool rightClickSelect_ = true;
    TDragMode dragMode_ = TDragMode::dmManual;
    bool pressed_ = false;         // the left button went down in automatic drag mode
    NodeId pressedNode_ = kNoNode; // the row the last press went to (not a button)
    unsigned presses_ = 0;         // presses seen, to tell a double-click that was a press
    QString typed_;                // the keyboard search's text
    QElapsedTimer typedTime_;      // since its last key
    QPoint pressPos_;
    int syncing_ = 0; // > 0 while the view is brought in line with the core
    int busy_ = 0;
};

} // namespace ravelmark
