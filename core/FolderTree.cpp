#include "FolderTree.h"

#include "Exceptions.h"
#include "RootFolder.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace ravelmark {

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
