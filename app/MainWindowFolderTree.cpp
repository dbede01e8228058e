// The folder tree at the left: every folder the user opens there (its button, a double-click,
// the keyboard) is read under the window's monitor, as the list pane's rebuilds are, so a folder
// that holds a mount that never answers cannot freeze the window. After half a second the
// progress window shows; Stop leaves the folder closed, says nothing, and opening it again reads
// it from the start. The main window's close box ends the read and the program.
//
// On the window's thread itself the folder tree asks the file system nothing that can wait for a
// mount: folders are listed, and their sub-folders looked for, on the namespace's reader thread,
// which the monitor's poll waits for; the desktop's own folders and the drive list come from
// fixed names and /proc/self/mountinfo; icons are chosen by name. Whether an item may take a new
// name (the context menu) and the rename an in-place edit ends with are asked on the namespace's
// question thread under the same monitor, for both trees.

#include "MainWindow.h"

#include "RebuildMonitor.h"

namespace ravelmark {

void TForm1::BindFolderTreeEvents() {
    tv1->SetExpansionRunner(
        [this](NodeId node, const std::function<void()>& expand) { tv1Expand(node, expand); });
    for (TShellTreeView* tree : {tv1, tv2}) {
        // A question stopped by the user leaves the menu unshown, or the name as it was.
        tree->SetWaitRunner([this, tree](NodeId node, const std::function<void()>& step) {
            return rebuilds_->Watch(*tree, step, RebuildMonitor::Activity::Opening,
                                    tree->Tree().Item(node).ParsingPath()) ==
                   RebuildMonitor::Outcome::Complete;
        });
    }
}

void TForm1::tv1Expand(NodeId, const std::function<void()>& expand) {
    // Stopped, the core has let go of what the folder listed so far (the tree keeps no partial
    // load, MainWindowTrees.cpp): the folder stays closed, and opening it again reads it anew.
    (void)rebuilds_->Watch(*tv1, expand, RebuildMonitor::Activity::Opening);
}

} // namespace ravelmark
