#pragma once

// The listing of a folder tree: one line per node in pre-order, one tab per level, the node's
// bytes unchanged, CR LF. Lines are built one at a time and handed to the sink as they are made,
// so the listing is never held in memory whole.

#include "FolderTree.h"

#include <functional>
#include <string_view>

namespace ravelmark {

using LineSink = std::function<void(std::string_view line)>;

void WriteListing(const FolderTree& tree, const LineSink& write);

} // namespace ravelmark
