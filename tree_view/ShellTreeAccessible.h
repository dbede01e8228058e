#pragma once

// What assistive technology sees of a folder tree view: a tree of rows as the user walks it. The
// view's one child is the top node's row, an open row's children are its items' rows, so a row's
// parent is its folder's row and its level its depth; each row has its text, its state (selected,
// current, open or closed) and the actions press and toggle, and is the cell of its row in the
// view's table of shown rows. What a user's expansion or collapse changes is announced.
// Qt's own tree interface reads a QTreeView's private layout, so the view brings its own.

namespace ravelmark {

// Makes the interface answer for every TShellTreeView; installing it again does nothing.
void InstallShellTreeAccessible();

} // namespace ravelmark
