// The folder tree at the left: every folder the user opens there (its button, a double-click,
// the keyboard) is read under the window's monitor, as the list pane's rebuilds are, so a folder
// that holds a mount that never answers cannot freeze the window. After half a second the
// progress window shows; Stop leaves the folder closed, says nothing, and opening it again reads
// it from the start. The main window's close box ends the read and the program.
//
// On the window's thread itself the folder tree asks the file system nothing that can wait for a
// mount: folders are listed, and their sub-folders looked for, on the namespace's reader thread,
// which the monitor's poll waits for; the desktop's own folders and the drive list come from
// fixed names and /proc/self/mountinfo; icons are chosen by name. Renaming an item (an in-place
// edit) does run on this thread, in a folder that just answered its listing.

#include "MainWindow.h"

#include "OpenFolders.h"
#include "RebuildMonitor.h"

#include <QScrollBar>

namespace ravelmark {

void TForm1::BindFolderTreeEvents() {
    tv1->SetExpansionRunner(
        [this](NodeId node, const std::function<void()>& expand) { tv1Expand(node, expand); });
}

void TForm1::tv1Expand(NodeId Node, const std::function<void()>& expand) {
    FolderTree& tree = tv1->Tree();
    OpenFolders open = OpenFolders::Of(tree, Node);
    if (rebuilds_->Watch(*tv1, expand) != RebuildMonitor::Outcome::Stopped)
        return;
    // Stopped: the core left the folder closed. A stop before the folder made any child leaves
    // nothing behind; one after it leaves the children made so far, which the next expansion
    // would show as the whole folder. The tree is built again instead, with the other folders
    // open as they were: every one of them is read again, under the monitor too.
    if (!tree.Valid(Node) || tree.ChildCount(Node) == 0)
        return;
    const int scrolled = tv1->verticalScrollBar()->value();
    for (;;) {
        const RebuildMonitor::Outcome outcome = rebuilds_->Watch(*tv1, [&] {
            const FolderTree::DrawingSuspension suspension(tree);
            tree.ResolveRoot();
            open.ReopenIn(tree);
        });
        // A stop while a folder opens again leaves that one closed too, and the tree is built
        // once more without it: each round opens fewer folders, so this ends.
        if (outcome != RebuildMonitor::Outcome::Stopped || !open.LeaveOutCutShort())
            break;
    }
    // The rows were listed anew: the pane stays where the user had scrolled it.
    tv1->doItemsLayout();
    tv1->verticalScrollBar()->setValue(scrolled);
}

} // namespace ravelmark
