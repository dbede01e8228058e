/*
 * Remembers a tree's open folders and selection as chains of key and relative id leading down from
 * the top node, which do not depend on node ids. Of takes the record, ReopenIn replays it on a
 * tree, and LeaveOutCutShort drops the folder whose opening was interrupted, so a further replay
 * passes it by.
 */
#include "OpenFolders.h"

#include <algorithm>

namespace ravelmark {

OpenFolders::Chain OpenFolders::ChainOf(const FolderTree& tree, NodeId node) {
    Chain chain;
    for (NodeId at = node; at != kNoNode && at != tree.TopNode(); at = tree.Parent(at)) {
        const TShellFolder& item = tree.Item(at);
        chain.emplace_back(item.Key(), std::string(item.RelativeId()));
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

OpenFolders OpenFolders::Of(const FolderTree& tree, NodeId except) {
    OpenFolders folders;
    const NodeId top = tree.TopNode();
    if (top == kNoNode)
        return folders;
    if (tree.Valid(tree.Selected())) {
        folders.selected_ = ChainOf(tree, tree.Selected());
        folders.hasSelection_ = true;
    }
    // Pre-order over the open nodes only: a closed node's children are stepped over.
    std::vector<NodeId> pending{top};
    while (!pending.empty()) {
        const NodeId node = pending.back();
        pending.pop_back();
        if (node == except || !tree.Expanded(node))
            continue;
        if (node != top)
            folders.open_.push_back(ChainOf(tree, node));
        // Pushed last row first, so rows pop in order and each parent is recorded before its
        // descendants; ReopenIn relies on that, as Find sees only children already loaded.
        for (std::uint32_t row = tree.ChildCount(node); row > 0; --row)
            pending.push_back(tree.Child(node, row - 1));
    }
    return folders;
}

// Returns the deepest match and its depth: for A, B, C with C gone, B and 2.
std::pair<NodeId, std::size_t> OpenFolders::Find(const FolderTree& tree, const Chain& chain) {
    NodeId node = tree.TopNode();
    std::size_t found = 0;
    for (const auto& [key, id] : chain) {
        NodeId next = kNoNode;
        for (std::uint32_t row = 0; row < tree.ChildCount(node) && next == kNoNode; ++row) {
            const TShellFolder& item = tree.Item(tree.Child(node, row));
            if (item.Key() == key && item.RelativeId() == id)
                next = tree.Child(node, row);
        }
        if (next == kNoNode)
            break;
        node = next;
        ++found;
    }
    return {node, found};
}

void OpenFolders::ReopenIn(FolderTree& tree) {
    if (tree.Empty())
        return;
    for (std::size_t i = 0; i < open_.size(); ++i) {
        const auto [node, found] = Find(tree, open_[i]);
        if (found != open_[i].size() || tree.Expanded(node))
            continue;
        // Stays set if Expand throws, which tells LeaveOutCutShort where the replay broke off.
        opening_ = i;
        tree.Expand(node);
    }
    opening_.reset();
    if (hasSelection_)
        tree.Select(Find(tree, selected_).first);
}

bool OpenFolders::LeaveOutCutShort() {
    if (!opening_)
        return false;
    // A copy, because erasing moves the chains within open_.
    const Chain cut = open_[*opening_];
    opening_.reset();
    // Cutting A, B also removes A, B, C but keeps A.
    std::erase_if(open_, [&](const Chain& chain) {
        return chain.size() >= cut.size() && std::equal(cut.begin(), cut.end(), chain.begin());
    });
    return true;
}

} // namespace ravelmark
