#pragma once

// The folder tree behind both panes: nodes, the root designator, loading on expansion, and the
// handlers it asks. No Qt here; the view (ShellTreeView.h) draws it through an observer.

#include "ShellNamespace.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravelmark {

class FolderTree;

// Why a folder node holds no children although its folder may hold items, as learned when the
// walk asked about it or opened it.
enum class FolderRead : std::uint8_t {
    kRead,      // read (it may be empty), not a folder, or nothing known against it
    kNotOpened, // it holds items, but the expansion handler kept it closed (a list's depth)
    kError,     // it could not be read; ReadDetail is the system's error number
    kVanished,  // it was gone when asked about
    kNoAnswer,  // its read did not come back before the walk went on or stopped
    kLeadsBack, // a link back to a folder on its own path; ReadDetail: that folder's levels up
};

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

using TTVExpandingEvent =
    std::function<void(FolderTree& Sender, NodeId Node, bool& AllowExpansion)>;
using TTVCollapsingEvent =
    std::function<void(FolderTree& Sender, NodeId Node, bool& AllowCollapse)>;
using TAddFolderEvent =
    std::function<void(FolderTree& Sender, const TShellFolder& AFolder, bool& CanAdd)>;
// Asked on the walk's thread when a folder load starts and after every kProgressNodes items made
// within one: a window keeps itself answering here (and shows how far the walk is), and can end
// the walk by throwing, which leaves the tree as a failing handler would.
using TLoadProgressEvent = std::function<void(FolderTree& Sender, const TShellFolder& Folder)>;

// What a view needs to hear. Structural changes (nodes made, deleted, sorted) happen only while
// drawing is suspended, so a view can publish them all at once when drawing resumes.
class FolderTreeObserver {
public:
    virtual ~FolderTreeObserver() = default;
    virtual void DrawingSuspended() {}
    // The last resumption: the view draws the tree again as it now stands.
    virtual void DrawingResumed() {}
    // Every node is gone (a clear, or a root built anew).
    virtual void NodesCleared() {}
    // A node's children are about to be loaded, and have been loaded (also after a failure).
    virtual void ChildrenLoading(NodeId /*node*/) {}
    virtual void ChildrenLoaded(NodeId /*node*/) {}
    // A node's text or expandable mark changed.
    virtual void NodeChanged(NodeId /*node*/) {}
    virtual void ExpandedChanged(NodeId /*node*/, bool /*expanded*/) {}
    virtual void SelectionChanged(NodeId /*node*/) {}
    // The busy pointer: shown when the first folder load inside a suspension of drawing starts,
    // taken back when the outermost suspension ends (also when it ends by an exception). A
    // whole rebuild under one suspension shows it once; a load outside any suspension (the user
    // expanding a node) brings its own suspension, so shows it for that load.
    virtual void BusyChanged(bool /*busy*/) {}
};

class FolderTree {
public:
    explicit FolderTree(ShellNamespace& ns);
    ~FolderTree();
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    [[nodiscard]] ShellNamespace& Namespace() const noexcept { return *ns_; }

    // --- settings ---
    [[nodiscard]] TShellObjectTypes ObjectTypes() const noexcept { return objectTypes_; }
    void SetObjectTypes(TShellObjectTypes types) noexcept { objectTypes_ = types; }

    [[nodiscard]] const std::string& Root() const noexcept { return root_; }
    // Assigns the root designator. Equal to the current one without regard to ASCII case: nothing
    // happens. While the owner is still loading, only records it. Raises "Error setting path: "
    // when the designator resolves to nothing (the previous root is then built again).
    void SetRoot(const std::string& designator);

    // While loading (the state after construction until Loaded()), root assignments only record
    // the designator; Loaded() then resolves and builds the final one.
    [[nodiscard]] bool IsLoading() const noexcept { return loading_; }
    void Loaded();
    // Resolves the current designator again and builds its root anew, as an assignment of a
    // different designator would (on failure the root built before is built again).
    void ResolveRoot();

    // --- handlers ---
    TTVExpandingEvent OnExpanding;
    TTVCollapsingEvent OnCollapsing;
    TAddFolderEvent OnAddFolder;
    TLoadProgressEvent OnProgress;
    static constexpr std::uint32_t kProgressNodes = 1024;

    void SetObserver(FolderTreeObserver* observer) noexcept { observer_ = observer; }

    // What the walks that load the top node from now on will list (the handlers above decide
    // what they do; the plan only lets the namespace read it ahead): told to the namespace when
    // the top node's children are loaded. Nullopt: nothing is told.
    void SetWalkPlan(std::optional<WalkPlan> plan) { walkPlan_ = std::move(plan); }
    // Every other load of a folder's children is told to the namespace as a walk of that one
    // folder, so that its sub-folders are asked about together (a tree the user opens folder by
    // folder).
    void SetReadAheadEachLoad(bool on) noexcept { readAheadEachLoad_ = on; }
    // Whether a load of a folder's children that is cut short (a handler or the namespace throws)
    // keeps the children made so far (the default: a stopped walk shows what it listed) or
    // lets them go, so that the folder is read anew when opened again.
    void SetKeepPartialLoads(bool keep) noexcept { keepPartialLoads_ = keep; }

    // --- operations ---
    [[nodiscard]] std::string SelectedPath() const;
    [[nodiscard]] NodeId Selected() const noexcept { return selected_; }
    void Select(NodeId node);

    void SuspendDrawing();
    void ResumeDrawing();
    // Suspends drawing for a scope, resuming also when the scope is left by an exception.
    class DrawingSuspension {
    public:
        explicit DrawingSuspension(FolderTree& tree) : tree_(tree) { tree_.SuspendDrawing(); }
        ~DrawingSuspension() { tree_.ResumeDrawing(); }
        DrawingSuspension(const DrawingSuspension&) = delete;
        DrawingSuspension& operator=(const DrawingSuspension&) = delete;

    private:
        FolderTree& tree_;
    };
    [[nodiscard]] bool DrawingSuspended() const noexcept { return suspendCount_ > 0; }

    void ClearNodes();
    void ExpandAll();
    // Expands node and every node below it, in pre-order over the tree as it grows, each by
    // Expand (so OnExpanding may veto); nothing outside node's subtree is touched. The keyboard's
    // "*" in a tree view.
    void ExpandSubtree(NodeId node);
    // Expands one node (a program step or the user's request). Returns whether it was allowed.
    bool Expand(NodeId node);
    // Collapses a node after asking OnCollapsing; its children stay. Returns whether allowed.
    bool Collapse(NodeId node);
    // In-place edit finished with `text`: renames the item through the namespace. A text equal
    // to the node's own renames nothing. Renaming the top node keeps the root designator
    // designating it.
    void Rename(NodeId node, const std::string& text);

    // --- walking the nodes ---
    [[nodiscard]] bool Empty() const noexcept { return nodes_.empty(); }
    [[nodiscard]] std::size_t NodeCount() const noexcept { return nodes_.size(); }
    [[nodiscard]] NodeId TopNode() const noexcept { return nodes_.empty() ? kNoNode : 0; }
    [[nodiscard]] NodeId Parent(NodeId n) const { return at(n).parent; }
    [[nodiscard]] NodeId FirstChild(NodeId n) const {
        return at(n).childCount ? at(n).firstChild : kNoNode;
    }
    [[nodiscard]] NodeId NextSibling(NodeId n) const;
    // The node after `n` in pre-order (first child, else next sibling, else the next sibling of
    // the nearest ancestor that has one), staying below `within` when one is given; kNoNode at
    // the end.
    [[nodiscard]] NodeId NextInPreOrder(NodeId n, NodeId within = kNoNode) const;
    [[nodiscard]] std::uint32_t ChildCount(NodeId n) const { return at(n).childCount; }
    [[nodiscard]] NodeId Child(NodeId n, std::uint32_t row) const { return at(n).firstChild + row; }
    // The node's place among its siblings.
    [[nodiscard]] std::uint32_t Row(NodeId n) const;
    [[nodiscard]] std::string_view Text(NodeId n) const {
        const Node& node = at(n);
        const std::string_view id = node.item.RelativeId();
        return node.textAfterId ? std::string_view(id.data() + id.size(), node.textSize) : id;
    }
    [[nodiscard]] std::uint32_t Level(NodeId n) const { return at(n).level; }
    [[nodiscard]] bool Expandable(NodeId n) const { return at(n).expandable; }
    [[nodiscard]] bool Expanded(NodeId n) const { return at(n).expanded; }
    // Why the node's folder was not read (FolderRead), with its detail.
    [[nodiscard]] FolderRead ReadState(NodeId n) const { return at(n).read; }
    [[nodiscard]] std::uint16_t ReadDetail(NodeId n) const { return at(n).readDetail; }
    [[nodiscard]] const TShellFolder& Item(NodeId n) const { return at(n).item; }
    [[nodiscard]] bool Valid(NodeId n) const noexcept { return n < nodes_.size(); }

private:
    // A node is kept small: a pane may hold millions. Its text is its identifier's bytes when
    // the two are equal (the common case), else it is stored right after them.
    struct Node {
        TShellFolder item;
        NodeId parent = kNoNode;
        NodeId firstChild = kNoNode; // children are consecutive ids
        std::uint32_t childCount = 0;
        std::uint32_t level = 0;
        std::uint16_t textSize = 0;
        bool textAfterId : 1 = false;
        bool expandable : 1 = false;
        bool expanded : 1 = false;
        // A root whose item cannot be opened as a folder lists the desktop's folder instead.
        bool desktopFolder : 1 = false;
        FolderRead read = FolderRead::kRead;
        std::uint16_t readDetail = 0;
    };

    // Names of the nodes live here; chunks never move, so the views into them stay valid.
    class NameStore {
    public:
        std::string_view Add(std::string_view bytes);
        // Stores `more` right after `last`, which must be the bytes added last; returns where
        // `last` now is (moved along when the chunk had no room for both).
        std::string_view Extend(std::string_view last, std::string_view more);
        void Clear() noexcept;

    private:
        static constexpr std::size_t kChunk = 64 * 1024;
        std::vector<std::unique_ptr<char[]>> chunks_;
        std::size_t used_ = kChunk; // bytes used in the last chunk
    };

    class BusyLoad;

    const Node& at(NodeId n) const { return nodes_.at(n); }
    Node& at(NodeId n) { return nodes_.at(n); }

    void ApplyRoot(const std::string& previous);
    // The top node was renamed: the designator and the kept root item follow it.
    void FollowRenamedRoot(const OwnedItem& renamed);
    void BuildRoot();
    // Sets the node's text: its identifier's bytes when equal, else a copy right after them.
    void SetText(Node& node, std::string_view text);
    void LoadChildren(NodeId node);
    // Records why the node's folder could not be read, as the namespace's last answer says.
    void NoteFailure(Node& node, FolderFailure failure) noexcept;
    void DiscardNodes();
    [[nodiscard]] bool ItemHasFolder(const Node& node) const noexcept {
        return node.desktopFolder || node.item.IsFolder();
    }

    ShellNamespace* ns_;
    FolderTreeObserver* observer_ = nullptr;
    TShellObjectTypes objectTypes_ = otFolders;
    std::string root_ = "rfDesktop";
    bool loading_ = true;
    bool loadingChildren_ = false;

    // The resolved root item, kept across rebuilds; its name bytes live in rootName_.
    std::string rootName_;
    std::unique_ptr<TShellFolder> rootItem_;

    std::deque<Node> nodes_;
    NameStore names_;
    NodeId selected_ = kNoNode;
    int suspendCount_ = 0;
    std::optional<WalkPlan> walkPlan_;
    bool readAheadEachLoad_ = false;
    bool keepPartialLoads_ = true;
    bool busyShown_ = false; // the busy pointer was shown within the current suspension
    std::string scratch_;    // reused for names while loading
    std::vector<std::uint32_t> sortOrder_; // reused for sorting a folder's children
};

} // namespace ravelmark
