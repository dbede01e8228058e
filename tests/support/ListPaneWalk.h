#pragma once

// The list pane's walk of a folder tree, with the pane's own rules as handlers: a node opens
// while its level is below the depth less one, and an item is kept when its shown name passes
// the filter mask. Told as a plan, the same rules let the namespace read ahead.

#include "FileFilter.h"
#include "FolderTree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravelmark::testing {

// Roots `tree` at `root` and expands it all, as the pane does after a drop; with `planned` the
// namespace is told what the walk will list. Drawing is resumed and the plan withdrawn also when
// the walk throws.
inline void WalkLikeTheListPane(FolderTree& tree, const std::string& root, int depth,
                                const std::string& mask, bool planned) {
    tree.OnExpanding = [depth](FolderTree& t, NodeId n, bool& allow) {
        if (static_cast<int>(t.Level(n)) > depth - 2)
            allow = false;
    };
    tree.OnAddFolder = [mask](FolderTree&, const TShellFolder& item, bool& canAdd) {
        canAdd = PassesMask(item.DisplayName(), mask);
    };
    tree.SuspendDrawing();
    tree.ClearNodes();
    tree.SetRoot("rfdesktop");
    if (planned && depth >= 2) {
        WalkPlan plan;
        plan.listedLevels = static_cast<std::uint32_t>(depth - 1);
        plan.types = tree.ObjectTypes();
        if (!PassesEveryName(mask))
            plan.admits = [mask](std::string_view name) { return PassesMask(name, mask); };
        tree.SetWalkPlan(plan);
    }
    struct Finish {
        FolderTree& tree;
        ~Finish() {
            tree.SetWalkPlan(std::nullopt);
            tree.ResumeDrawing();
        }
    } finish{tree};
    tree.SetRoot(root);
    tree.ExpandAll();
}

} // namespace ravelmark::testing
