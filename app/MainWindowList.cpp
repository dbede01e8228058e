// The list pane: the drop that roots it at a folder dragged from the folder tree, the rebuild
// from the root it has, and the depth box that limits how deep both expand. Both rebuilds run
// through the rebuild monitor, which keeps the window answering during a long one.
//
// What the drop still asks of the file system on the window's thread, and why it does not hang
// there: the folder tree's selected path is text the tree holds; folder reads (the desktop, the
// dropped folder's tree) wait on the namespace's reader thread with the monitor's poll, and so
// does resolving a root (the dropped path, the special folders the search tries, the root a
// rebuild starts from), on the namespace's question thread.

#include "MainWindow.h"

#include "Controls.h"
#include "Edit.h"
#include "Exceptions.h"
#include "FileFilter.h"
#include "FilterComboBox.h"
#include "Guard.h"
#include "IntegerText.h"
#include "LinuxNamespace.h"
#include "ListRules.h"
#include "MessageBoxes.h"
#include "PathCheck.h"
#include "RebuildMonitor.h"

#include <QFile>

#include <optional>

namespace ravelmark {

namespace {
// The designator both procedures assign first: the desktop, in these letters.
const std::string kDesktopDesignator = "rfdesktop";

// The pane's walks read ahead what they will list while this lives; the steps before (the
// desktop the pane is rooted at first) read only what they list.
class PlannedWalks {
public:
    PlannedWalks(FolderTree& tree, std::optional<WalkPlan> plan) : tree_(tree) {
        tree_.SetWalkPlan(std::move(plan));
    }
    ~PlannedWalks() { tree_.SetWalkPlan(std::nullopt); }
    PlannedWalks(const PlannedWalks&) = delete;
    PlannedWalks& operator=(const PlannedWalks&) = delete;

private:
    FolderTree& tree_;
};
} // namespace

std::optional<WalkPlan> TForm1::ListWalkPlan() const {
    std::int32_t depth = 0;
    try {
        depth = StrToInt(mask1->text().toStdString());
    } catch (const EConvertError&) {
        return std::nullopt;
    }
    return ravelmark::ListWalkPlan(depth, filter1->Mask(), tv2->Tree().ObjectTypes());
}

void TForm1::BindListEvents() {
    rebuilds_ = std::make_unique<RebuildMonitor>(*tv2, *this);
    tv2->OnDragOver = [this](TShellTreeView* sender, QObject* source, int x, int y,
                             TShellTreeView::TDragState state,
                             bool& accept) { tv22DragOver(sender, source, x, y, state, accept); };
    // The pane's hooks already run inside its guard.
    tv2->OnDragDrop = [this](TShellTreeView* sender, QObject* source, int x, int y) {
        tv22DragDrop(sender, source, x, y);
    };
    FolderTree& list = tv2->Tree();
    list.OnExpanding = [this](FolderTree& sender, NodeId node, bool& allow) {
        tv2Expanding(sender, node, allow);
    };
    list.OnCollapsing = [this](FolderTree& sender, NodeId node, bool& allow) {
        tv2Collapsing(sender, node, allow);
    };
    list.OnAddFolder = [this](FolderTree& sender, const TShellFolder& item, bool& canAdd) {
        tv2AddFolder(sender, item, canAdd);
    };
    // The user's own expansions in the pane ("*" opening a whole subtree among them) run under
    // the monitor too: a long one shows the progress window, and Stop keeps what was listed.
    tv2->SetExpansionRunner([this](NodeId, const std::function<void()>& expand) {
        if (rebuilds_->Watch(*tv2, expand) == RebuildMonitor::Outcome::Stopped)
            rebuilds_->KeepWhatWasListed();
    });
    mask1->OnExit = [this] { Guard([this] { Mask1Exit(mask1); }); };
    mask1->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) {
        Guard([&] { mask1KeyDown(mask1, key, shift); });
    };
    // The list runs each user action through the guard itself: a pick's second notification
    // must not come when its first one failed.
    filter1->SetGuard([](const std::function<void()>& body) { Guard(body); });
    filter1->OnChange = [this] { filter1Change(filter1); };
    Bind(SpeedButton2, &TSpeedButton::clicked, this, &TForm1::SpeedButton2Click);
}

void TForm1::tv22DragOver(TShellTreeView*, QObject* Source, int, int, TShellTreeView::TDragState,
                          bool& Accept) {
    Accept = false;
    if (qobject_cast<TShellTreeView*>(Source) != nullptr && Source == tv1)
        Accept = true;
}

void TForm1::tv22DragDrop(TShellTreeView*, QObject*, int, int) {
    const std::string path = tv1->SelectedPath();
    std::optional<std::string> unlisted; // a dropped folder that no root designates
    bool cleared = false;                // the pane has given up what it showed
    const RebuildMonitor::Outcome outcome = rebuilds_->Watch(*tv2, [&] {
        // The directory test comes first, before the pane lets go of anything: it may never
        // return (a folder on a mount that does not answer), so it runs on a thread of its own
        // while the window waits here, answering; Stop meanwhile leaves the pane as it was,
        // since which folder the pane would show is not known. Its answer does not depend on the
        // pane, so asking it before the pane is rooted at the desktop changes nothing.
        const bool directory = IsDirectoryPathAwaited(path, [&] { rebuilds_->WhileWaiting(path); });
        const FolderTree::DrawingSuspension suspension(tv2->Tree());
        cleared = true;
        tv2->ClearNodes();
        // Rooting the pane at the desktop first makes the assignment below take effect when the
        // dropped folder is the pane's current root. A pane already designated "rfdesktop" (the
        // desktop dropped before without a desktop directory to name it by, or a drop that found
        // nothing) would ignore the assignment and stay empty, and the search below would then
        // compare the desktop with nothing: the desktop is resolved and built anew instead.
        if (SameTextAscii(tv2->Root(), kDesktopDesignator))
            tv2->Tree().ResolveRoot();
        else
            tv2->SetRoot(kDesktopDesignator);
        const PlannedWalks planned(tv2->Tree(), ListWalkPlan());
        bool found = false;
        if (directory) {
            tv2->SetRoot(path);
            found = true;
        } else {
            for (std::string_view name : SpecialFolderNames) {
                // A special folder that this system does not have is skipped: the dropped
                // folder may well be a later one.
                try {
                    tv2->SetRoot(std::string(name));
                } catch (const EInvalidPath&) {
                    continue;
                }
                if (tv1->SelectedPath() == tv2->SelectedPath()) {
                    found = true;
                    break;
                }
            }
        }
        if (found) {
            tv2->ExpandAll();
        } else {
            // Nothing designates it: the pane shows the desktop, as after the first step.
            unlisted = path;
            tv2->SetRoot(kDesktopDesignator);
        }
    });
    // Told once drawing has resumed, so the pane behind the box is drawn.
    if (outcome == RebuildMonitor::Outcome::Stopped && cleared)
        rebuilds_->KeepWhatWasListed();
    if (outcome == RebuildMonitor::Outcome::Complete && unlisted) {
        ShowMessage(QStringLiteral("\"%1\" cannot be listed.")
                        .arg(QFile::decodeName(QByteArray::fromStdString(*unlisted))));
    }
}

void TForm1::tv1ListFolder(NodeId Node) {
    // A drag makes the folder under the press the folder tree's selection, and the drop lists
    // the selection: the keyboard's way takes the same two steps, with no drag in between.
    tv1->Tree().Select(Node);
    tv22DragDrop(tv2, tv1, 0, 0);
}

void TForm1::RebuildList() {
    bool cleared = false; // the pane has given up what it showed
    const RebuildMonitor::Outcome outcome = rebuilds_->Watch(*tv2, [&] {
        const std::string root = tv2->Root();
        // A root named by its path is asked about first, before the pane lets go of anything:
        // its folder may lie on a share that stopped answering, and Stop meanwhile leaves the pane
        // as it was. The answer is asked again when the root is assigned below; it does not
        // depend on the pane.
        if (!RootFolderFromName(root) && !root.empty())
            (void)tv2->Tree().Namespace().ResolvePath(root);
        const FolderTree::DrawingSuspension suspension(tv2->Tree());
        cleared = true;
        tv2->ClearNodes();
        if (SameTextAscii(root, kDesktopDesignator)) {
            // Both assignments below would be ignored as equal: resolve the designator directly.
            tv2->Tree().ResolveRoot();
            tv2->ExpandAll();
            return;
        }
        tv2->SetRoot(kDesktopDesignator);
        const PlannedWalks planned(tv2->Tree(), ListWalkPlan());
        tv2->SetRoot(root);
        tv2->ExpandAll();
    });
    if (outcome == RebuildMonitor::Outcome::Stopped && cleared)
        rebuilds_->KeepWhatWasListed();
}

void TForm1::tv2Expanding(FolderTree& Sender, NodeId Node, bool& AllowExpansion) {
    if (!ListExpands(Sender.Level(Node), StrToInt(mask1->text().toStdString())))
        AllowExpansion = false;
}

void TForm1::tv2Collapsing(FolderTree&, NodeId, bool&) {}

void TForm1::Mask1Exit(QObject*) {
    try {
        (void)StrToInt(mask1->text().toStdString());
    } catch (const EConvertError&) {
        mask1->setText(QStringLiteral("3"));
    }
}

void TForm1::mask1KeyDown(QObject*, int& Key, Qt::KeyboardModifiers) {
    if (Key == 13)
        RebuildList();
}

} // namespace ravelmark
