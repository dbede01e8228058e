#pragma once

// What a walk of the list pane lists, for the window and for the command alike: a node opens
// while its level is at most the depth less two (the dropped folder, level 0, counts as the
// first of `depth` levels), and an item stays when its shown name passes the file-type mask.

#include "FileFilter.h"
#include "FolderTree.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ravelmark {

// The depth test of an expansion, in 64 bits so that no depth down to the smallest lets
// anything through by overflow.
[[nodiscard]] inline bool ListExpands(std::uint32_t level, std::int32_t depth) noexcept {
    return static_cast<std::int64_t>(level) <= static_cast<std::int64_t>(depth) - 2;
}

// The filter's test of an item about to be added. It reads the shown name only when the mask
// can refuse it, into `scratch`, reused from item to item (it runs for every item listed).
[[nodiscard]] bool ListAdmits(const TShellFolder& item, const std::string& mask,
                              std::string& scratch);

// What a walk with these rules will list, for the namespace to read ahead; nullopt when only
// the root is shown.
[[nodiscard]] std::optional<WalkPlan> ListWalkPlan(std::int32_t depth, const std::string& mask,
                                                   TShellObjectTypes types);

} // namespace ravelmark
