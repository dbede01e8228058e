#pragma once

// The folders open in a folder tree, each known by its items' identifiers from the top node down,
// so that they can be found again in the tree built anew: node ids do not survive a rebuild.
//
// The folder tree needs this when a folder's load was stopped. The core leaves such a folder
// closed but keeps the children it made before the stop, and a later expansion of a node that
// has children loads nothing: the folder would open half listed, for good. The only way the core
// offers to forget nodes is to build the tree anew, so the tree is built from its root again and
// the folders that were open are opened again, the stopped one left closed: opening it next
// reads it from the start.

#include "FolderTree.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ravelmark {

class OpenFolders {
public:
    // The open nodes of `tree` below its top node (the top node is opened by every build), in
    // pre-order, and the selected node; `except` and every node below it are left out of the open
    // ones (the selection may be it).
    [[nodiscard]] static OpenFolders Of(const FolderTree& tree, NodeId except);

    // Opens the folders again in `tree`, just built anew from its root, parents before their
    // children, and selects the node that was selected (or its nearest ancestor still there). A
    // folder that is no longer there is passed over, with everything below it. An exception from
    // an expansion (a stop) passes on, and CutShort() then tells which folder it cut short.
    void ReopenIn(FolderTree& tree);

    // Leaves out the folder whose opening the last ReopenIn did not finish, with everything below
    // it; false when there was none (the stop came while the root itself was being built).
    bool LeaveOutCutShort();

    [[nodiscard]] std::size_t Count() const noexcept { return open_.size(); }

private:
    // One level's item: its key and identifier (a desktop entry may have the same identifier as
    // one of the desktop's own folders, never the same key).
    using Step = std::pair<std::uint32_t, std::string>;
    using Chain = std::vector<Step>;

    [[nodiscard]] static Chain ChainOf(const FolderTree& tree, NodeId node);
    // The node the chain leads to, or as far as it gets: how many steps were found.
    [[nodiscard]] static std::pair<NodeId, std::size_t> Find(const FolderTree& tree,
                                                             const Chain& chain);

    std::vector<Chain> open_;
    Chain selected_;
    bool hasSelection_ = false;
    std::optional<std::size_t> opening_; // the folder ReopenIn is opening, while it does
};

} // namespace ravelmark
