// Loading a node's children: the namespace's enumeration of its item, each item the handlers
// keep made a node, and why a folder shows nothing when it could not be read.
#include "FolderTree.h"

#include "Exceptions.h"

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

} // namespace ravelmark
