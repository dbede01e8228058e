#pragma once

// "Copy List": the list pane on the clipboard.

#include "FolderTree.h"

class QMimeData;

namespace ravelmark {

// The pane as plain text (the listing's lines, tab-indented, as "Save list" writes them, but
// valid UTF-8: an ill-formed part of a name as U+FFFD) and as HTML (nested lists), so that a
// paste into a mail or a word processor keeps the outline. It holds the pane as it is now,
// whatever becomes of the pane before a paste (caller owns).
[[nodiscard]] QMimeData* ListMimeData(const FolderTree& tree);

} // namespace ravelmark
