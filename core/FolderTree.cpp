#include "FolderTree.h"

#include "Exceptions.h"
#include "RootFolder.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace ravelmark {

// The observer's loading brackets around one node's load, which also shows the busy pointer
// if this suspension of drawing has not shown it yet. The pointer stays until the outermost
// suspension ends (ResumeDrawing): a rebuild that loads thousands of folders under one
// suspension shows it once, where one change per folder would cost a round trip to the display
// server each.
class FolderTree::BusyLoad {
public:
    BusyLoad(FolderTree& tree, NodeId node) : tree_(tree), node_(node) {
        tree_.loadingChildren_ = true;
        if (tree_.observer_) {
            if (!tree_.busyShown_) {
                tree_.busyShown_ = true;
                tree_.observer_->BusyChanged(true);
            }
            tree_.observer_->ChildrenLoading(node_);
        }
    }
    ~BusyLoad() {
        tree_.loadingChildren_ = false;
        if (tree_.observer_)
            tree_.observer_->ChildrenLoaded(node_);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    FolderTree& tree_;
    NodeId node_;
};

FolderTree::FolderTree(ShellNamespace& ns) : ns_(&ns) {}

FolderTree::~FolderTree() = default;

void FolderTree::SetRoot(const std::string& designator) {
    if (SameTextAscii(designator, root_))
        return;
    std::string previous = std::move(root_);
    root_ = designator;
    if (loading_)
        return;
    ApplyRoot(previous);
}

void FolderTree::Loaded() {
    if (!loading_)
        return;
    loading_ = false;
    ApplyRoot(root_);
}

void FolderTree::ResolveRoot() {
    loading_ = false;
    ApplyRoot(root_);
}

void FolderTree::ApplyRoot(const std::string& previous) {
    // A designator ending in ":" is resolved as the path it is: on Linux ":" is an ordinary
    // character of a folder's name, not a drive letter's mark.
    std::optional<OwnedItem> resolved;
    if (auto special = RootFolderFromName(root_))
        resolved = ns_->ResolveSpecialFolder(*special);
    else if (!root_.empty())
        resolved = ns_->ResolvePath(root_);

    // An item holds identifiers up to kMaxIdSize bytes; a longer path designates nothing here.
    if (resolved && resolved->name.size() > TShellFolder::kMaxIdSize)
        resolved.reset();
    if (!resolved) {
        std::string message = "Error setting path: \"" + root_ + "\"";
        root_ = previous;
        if (rootItem_)
            BuildRoot();
        throw EInvalidPath(std::move(message));
    }
    rootName_ = std::move(resolved->name);
    rootItem_ = std::make_unique<TShellFolder>(*ns_, &ns_->Desktop(), rootName_, resolved->key,
                                               resolved->flags);
    BuildRoot();
}

void FolderTree::DiscardNodes() {
    ns_->ReleaseCache(); // it may know these items by their addresses
    nodes_.clear();
    names_.Clear();
    if (selected_ != kNoNode) {
        selected_ = kNoNode;
        if (observer_)
            observer_->SelectionChanged(kNoNode);
    }
    if (observer_)
        observer_->NodesCleared();
}

void FolderTree::BuildRoot() {
    DrawingSuspension suspension(*this);
    DiscardNodes();

    const std::string_view id = names_.Add(rootItem_->RelativeId());
    Node& root = nodes_.emplace_back(
        Node{TShellFolder(*ns_, &ns_->Desktop(), id, rootItem_->Key(), rootItem_->Flags())});
    root.desktopFolder = !root.item.HasFolder();
    root.item.GetName(NameKind::Normal, scratch_);
    SetText(root, scratch_);
    // A pane that lists files too marks its root by "has items", as every other node, so a
    // folder that holds files but no sub-folder can still be listed.
    const TShellFolder& folder = root.desktopFolder ? ns_->Desktop() : root.item;
    if ((objectTypes_ & otNonFolders) && folder.HasFolder())
        root.expandable = folder.HasItems(objectTypes_);
    else
        root.expandable = root.item.HasSubFolders();
    if (!root.expandable && folder.HasFolder())
        NoteFailure(root, ns_->LastFailure());

    Expand(0);
    Select(0);
}

void FolderTree::SetText(Node& node, std::string_view text) {
    const std::string_view id = node.item.RelativeId();
    node.textAfterId = text != id;
    if (!node.textAfterId)
        return;
    // Names are at most a few hundred bytes; a longer text is cut rather than overflow the size.
    const std::string_view kept = text.substr(0, 0xFFFF);
    const std::string_view moved = names_.Extend(id, kept);
    if (moved.data() != id.data())
        node.item.Reset(moved, node.item.Key(), node.item.Flags());
    node.textSize = static_cast<std::uint16_t>(kept.size());
}

void FolderTree::Select(NodeId node) {
    if (node != kNoNode && !Valid(node))
        return;
    if (selected_ == node)
        return;
    selected_ = node;
    if (observer_)
        observer_->SelectionChanged(node);
}

std::string FolderTree::SelectedPath() const {
    if (selected_ == kNoNode || !Valid(selected_))
        return {};
    return at(selected_).item.ParsingPath();
}

void FolderTree::SuspendDrawing() {
    if (suspendCount_++ == 0 && observer_)
        observer_->DrawingSuspended();
}

void FolderTree::ResumeDrawing() {
    if (suspendCount_ == 0)
        return;
    if (--suspendCount_ > 0)
        return;
    ns_->ReleaseCache();
    const bool busy = std::exchange(busyShown_, false);
    if (observer_) {
        // The pointer stays busy while the view publishes the changes.
        observer_->DrawingResumed();
        if (busy)
            observer_->BusyChanged(false);
    }
}

void FolderTree::ClearNodes() {
    DrawingSuspension suspension(*this);
    DiscardNodes();
}

bool FolderTree::Expand(NodeId id) {
    if (!at(id).expandable)
        return false;
    bool allow = true;
    if (OnExpanding)
        OnExpanding(*this, id, allow);
    // The handler may not change the tree's nodes; the reference is taken after it ran anyway.
    Node& node = at(id);
    if (allow && ItemHasFolder(node) && node.expandable && node.childCount == 0)
        LoadChildren(id);

    Node& after = at(id);
    // Kept closed while it holds items: a listing tells it from an empty folder.
    if (!allow && after.expandable && after.childCount == 0 && ItemHasFolder(after) &&
        after.read == FolderRead::kRead)
        after.read = FolderRead::kNotOpened;
    const bool mark = after.childCount > 0;
    if (after.expandable != mark) {
        after.expandable = mark;
        if (observer_)
            observer_->NodeChanged(id);
    }
    if (allow && !after.expanded) {
        after.expanded = true;
        if (observer_)
            observer_->ExpandedChanged(id, true);
    }
    return allow;
}

bool FolderTree::Collapse(NodeId id) {
    if (!at(id).expanded)
        return true;
    bool allow = true;
    if (OnCollapsing)
        OnCollapsing(*this, id, allow);
    if (!allow)
        return false;
    at(id).expanded = false;
    if (observer_)
        observer_->ExpandedChanged(id, false);
    return true;
}

void FolderTree::LoadChildren(NodeId id) {
    if (loadingChildren_)
        return; // a handler may not load another folder in the middle of a load
    DrawingSuspension suspension(*this);
    BusyLoad busy(*this, id);

    const TShellFolder& folder = at(id).desktopFolder ? ns_->Desktop() : at(id).item;
    if (!folder.HasFolder())
        return;
    if (OnProgress)
        OnProgress(*this, folder);
    if (walkPlan_ && id == TopNode() && !at(id).desktopFolder) {
        ns_->PlanWalk(folder, *walkPlan_);
    } else if (readAheadEachLoad_ && !walkPlan_) {
        WalkPlan plan;
        plan.listedLevels = 1;
        plan.types = objectTypes_;
        ns_->PlanWalk(folder, plan);
    }
    std::unique_ptr<ItemEnumerator> items;
    try {
        items = ns_->Enumerate(folder, objectTypes_);
    } catch (...) {
        at(id).read = FolderRead::kNoAnswer; // the wait for its read was ended
        throw;
    }
    if (!items) {
        NoteFailure(at(id), ns_->LastFailure());
        return;
    }

    const std::uint32_t level = at(id).level + 1;
    const TShellFolder* parentItem = &at(id).item;
    const NodeId first = static_cast<NodeId>(nodes_.size());
    at(id).firstChild = first;

    bool yielded = false; // the namespace gave an item (the handler may have refused them all)
    try {
        ItemRecord record;
        std::uint32_t sinceProgress = 0;
        while (items->Next(record)) {
            yielded = true;
            // Between two items, where the tree is whole: a throw here ends the load like a
            // failing handler.
            if (++sinceProgress == kProgressNodes) {
                sinceProgress = 0;
                if (OnProgress)
                    OnProgress(*this, folder);
            }
            const std::string_view name = names_.Add(record.name);
            Node& node = nodes_.emplace_back(
                Node{TShellFolder(*ns_, parentItem, name, record.key, record.flags), id, kNoNode, 0,
                     level});
            ++at(id).childCount;

            node.item.GetName(NameKind::Display, scratch_);
            SetText(node, scratch_);
            if (record.leadsBackUp != 0) {
                node.read = FolderRead::kLeadsBack;
                node.readDetail = record.leadsBackUp;
            }
            // In a tree that lists files, a folder's mark is its "has items"; its "has sub-folders"
            // would be overwritten at once, so it is not asked.
            try {
                if ((objectTypes_ & otNonFolders) && node.item.HasFolder())
                    node.expandable = node.item.HasItems(objectTypes_);
                else
                    node.expandable = node.item.HasSubFolders();
            } catch (...) {
                if (node.read == FolderRead::kRead)
                    node.read = FolderRead::kNoAnswer; // the wait for its answer was ended
                throw;
            }
            if (!node.expandable && node.item.HasFolder())
                NoteFailure(node, ns_->LastFailure());

            bool canAdd = true;
            if (OnAddFolder)
                OnAddFolder(*this, node.item, canAdd);
            if (!canAdd) {
                // The refused node is the last one made; nothing refers to it yet.
                nodes_.pop_back();
                --at(id).childCount;
            }
        }
    } catch (...) {
        // Cut short (a handler or the namespace threw). A tree that keeps no partial load lets
        // go of the children made so far, the last nodes made, none with children of its own:
        // the folder stays unread, and opening it again reads it from the start.
        if (!keepPartialLoads_) {
            nodes_.erase(nodes_.begin() + first, nodes_.end());
            Node& cut = at(id);
            cut.childCount = 0;
            cut.firstChild = kNoNode;
            if (selected_ != kNoNode && selected_ >= first) {
                selected_ = kNoNode;
                if (observer_)
                    observer_->SelectionChanged(kNoNode);
            }
        }
        throw;
    }

    Node& parent = at(id);
    if (!yielded)
        NoteFailure(parent, ns_->LastFailure()); // a read that failed part-way yields nothing
    if (parent.childCount == 0) {
        parent.firstChild = kNoNode;
        return;
    }
    // The children are fresh leaves: nothing points at them, so they can be reordered in place.
    // Their order is found on indexes, then each node moves once, along the permutation's
    // cycles: no node-sized buffer, and no node moved over and over by the sort.
    const std::uint32_t count = parent.childCount;
    // A namespace may hand the entries over in order already (a folder read ahead comes sorted):
    // then one pass over neighbours settles it.
    bool inOrder = true;
    for (std::uint32_t i = 1; i < count && inOrder; ++i)
        inOrder = ns_->Compare(folder, nodes_[first + i - 1].item, nodes_[first + i].item) <= 0;
    if (inOrder)
        return;
    sortOrder_.resize(count);
    std::iota(sortOrder_.begin(), sortOrder_.end(), 0u);
    std::stable_sort(sortOrder_.begin(), sortOrder_.end(),
                     [this, &folder, first](std::uint32_t a, std::uint32_t b) {
                         return ns_->Compare(folder, nodes_[first + a].item,
                                             nodes_[first + b].item) < 0;
                     });
    // sortOrder_[i] is the child that belongs at place i.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (sortOrder_[i] == i)
            continue;
        Node held = std::move(nodes_[first + i]);
        std::uint32_t at = i;
        for (;;) {
            const std::uint32_t from = sortOrder_[at];
            sortOrder_[at] = at;
            if (from == i) {
                nodes_[first + at] = std::move(held);
                break;
            }
            nodes_[first + at] = std::move(nodes_[first + from]);
            at = from;
        }
    }
}

void FolderTree::NoteFailure(Node& node, FolderFailure failure) noexcept {
    if (node.read != FolderRead::kRead)
        return;
    switch (failure.what) {
    case ReadFailure::kNone:
        return;
    case ReadFailure::kError:
        node.read = FolderRead::kError;
        node.readDetail = failure.error;
        return;
    case ReadFailure::kVanished:
        node.read = FolderRead::kVanished;
        return;
    case ReadFailure::kNoAnswer:
        node.read = FolderRead::kNoAnswer;
        return;
    }
}

NodeId FolderTree::NextSibling(NodeId n) const {
    const Node& node = at(n);
    if (node.parent == kNoNode)
        return kNoNode; // the tree holds one top-level node
    const Node& parent = at(node.parent);
    return n + 1 < parent.firstChild + parent.childCount ? n + 1 : kNoNode;
}

std::uint32_t FolderTree::Row(NodeId n) const {
    const Node& node = at(n);
    return node.parent == kNoNode ? 0 : n - at(node.parent).firstChild;
}

void FolderTree::ExpandAll() {
    // Pre-order over the tree as it stands after each expansion: the children just loaded come
    // next.
    for (NodeId top = TopNode(); top != kNoNode; top = NextSibling(top))
        for (NodeId current = top; current != kNoNode; current = NextInPreOrder(current, top))
            Expand(current);
}

void FolderTree::ExpandSubtree(NodeId node) {
    if (!Valid(node))
        return;
    for (NodeId current = node; current != kNoNode; current = NextInPreOrder(current, node))
        Expand(current);
}

NodeId FolderTree::NextInPreOrder(NodeId n, NodeId within) const {
    if (ChildCount(n) > 0)
        return FirstChild(n);
    for (; n != kNoNode && n != within; n = Parent(n))
        if (const NodeId next = NextSibling(n); next != kNoNode)
            return next;
    return kNoNode;
}

void FolderTree::Rename(NodeId id, const std::string& text) {
    // An edit that ends with the node's own text asks for no new name: the text may show the
    // real name only in part (control bytes as "?"), and renaming to it would change the name.
    // An emptied edit is a name like any other: the namespace refuses it, and the user is told
    // as for "/" or "..".
    if (!Valid(id) || text == Text(id))
        return;
    const TShellFolder& item = at(id).item;
    if (!item.CanRename())
        return;
    std::optional<OwnedItem> renamed = ns_->Rename(item, text);
    if (!renamed)
        throw Exception("Rename to " + text + " failed");
    Node& node = at(id);
    const bool isRoot = node.parent == kNoNode;
    node.item.Reset(names_.Add(renamed->name), renamed->key, renamed->flags);
    node.item.GetName(isRoot ? NameKind::Normal : NameKind::Display, scratch_);
    SetText(node, scratch_);
    if (isRoot)
        FollowRenamedRoot(*renamed);
    if (observer_)
        observer_->NodeChanged(id);
}

void FolderTree::FollowRenamedRoot(const OwnedItem& renamed) {
    // The next build starts from the designator, and a failed assignment from the kept root
    // item: both must name the folder under its new name. A special folder's name stays while
    // it still designates that folder; otherwise, as for a path, the new path designates it.
    const std::optional<TRootFolder> special = RootFolderFromName(root_);
    bool keep = false;
    if (special) {
        const std::optional<OwnedItem> now = ns_->ResolveSpecialFolder(*special);
        keep = now && now->key == renamed.key && now->name == renamed.name;
    }
    rootName_ = renamed.name;
    rootItem_ = std::make_unique<TShellFolder>(*ns_, &ns_->Desktop(), rootName_, renamed.key,
                                               renamed.flags);
    if (!keep)
        root_ = at(TopNode()).item.ParsingPath();
}

} // namespace ravelmark
