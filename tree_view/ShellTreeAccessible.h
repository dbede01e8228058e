#pragma once

// What assistive technology sees of a folder tree view: a tree whose children are the rows as
// shown, each a tree item with its text and its state (selected, current, open or closed).
// Qt's own tree interface reads a QTreeView's private layout, so the view brings its own.

namespace ravelmark {

// Makes the interface answer for every TShellTreeView; installing it again does nothing.
void InstallShellTreeAccessible();

} // namespace ravelmark
