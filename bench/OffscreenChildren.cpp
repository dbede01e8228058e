// The offscreen half of the benchmark: the main window on Qt's offscreen platform, where an X
// request costs nothing, with the drop, the paint and the save timed apart; and the folder-tree
// core alone, for its memory per node.

#include "BenchChildren.h"
#include "BenchSupport.h"
#include "OffscreenProgram.h"

#include "Application.h"
#include "Edit.h"
#include "FileFilter.h"
#include "FolderTree.h"
#include "IntegerText.h"
#include "LinuxNamespace.h"
#include "ListingFile.h"
#include "MainWindow.h"
#include "NaturalCompare.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>

namespace ravelmark::bench {

int OffscreenDropChild(const std::string& path, int depth, const std::string& out) {
    const OffscreenProgram program(path, depth);

    const auto t0 = Clock::now();
    Form1->tv22DragDrop(Form1->tv2, Form1->tv1, 0, 0); // ends with the pane's model reset
    const auto t1 = Clock::now();
    const QPixmap firstScreen = Form1->tv2->grab(); // the first paint of the expanded pane
    const auto t2 = Clock::now();
    WriteListingFile(Form1->tv2->Tree(), QString::fromStdString(out));
    const auto t3 = Clock::now();
    // The last screen of the pane, then the pane cleared and drawn empty.
    const std::size_t nodes = Form1->tv2->Tree().NodeCount();
    Form1->tv2->scrollToBottom();
    const QPixmap lastScreen = Form1->tv2->grab();
    const auto t4 = Clock::now();
    Form1->tv2->ClearNodes();
    const QPixmap emptyPane = Form1->tv2->grab();
    const auto t5 = Clock::now();
    std::printf("%.6f %.6f %.6f %zu %.6f %.6f\n", Seconds(t0, t1), Seconds(t2, t3), Seconds(t1, t2),
                nodes, Seconds(t3, t4), Seconds(t4, t5));
    return firstScreen.isNull() || lastScreen.isNull() || emptyPane.isNull() ? 1 : 0;
}

int CoreChild(const std::string& path, int depth) {
    LinuxNamespace ns;
    FolderTree tree(ns);
    tree.SetObjectTypes(otFolders | otNonFolders);
    const std::string depthText = std::to_string(depth);
    // The list pane's handlers: the depth box read at every expansion, "All files".
    tree.OnExpanding = [&](FolderTree& t, NodeId n, bool& allow) {
        if (static_cast<std::int64_t>(t.Level(n)) > std::int64_t{StrToInt(depthText)} - 2)
            allow = false;
    };
    tree.OnAddFolder = [](FolderTree&, const TShellFolder& item, bool& canAdd) {
        canAdd = PassesMask(item.DisplayName(), "*.*");
    };
    tree.Loaded();
    // The first comparison of names opens ICU's collator, which maps about 2 MB of ICU's data
    // once: no memory per node, so it is done before the measurement.
    (void)NaturalCompare("a", "b");
    const long before = StatusKb("VmRSS:");
    const auto t0 = Clock::now();
    tree.SuspendDrawing();
    tree.ClearNodes();
    // As the list pane's walk tells the namespace what it will list.
    WalkPlan plan;
    plan.listedLevels = depth >= 2 ? static_cast<std::uint32_t>(depth - 1) : 0;
    plan.types = tree.ObjectTypes();
    if (plan.listedLevels > 0)
        tree.SetWalkPlan(plan);
    tree.SetRoot(path);
    tree.ExpandAll();
    tree.SetWalkPlan(std::nullopt);
    const auto t1 = Clock::now();
    const long peak = StatusKb("VmHWM:");
    tree.ResumeDrawing();
    std::size_t names = 0;
    for (NodeId n = 0; n < tree.NodeCount(); ++n) {
        const std::string_view text = tree.Text(n);
        const std::string_view id = tree.Item(n).RelativeId();
        names += text.size() + (id.data() != text.data() ? id.size() : 0);
    }
    std::printf("%zu %zu %ld %ld %.6f\n", tree.NodeCount(), names, before, peak, Seconds(t0, t1));
    return 0;
}

} // namespace ravelmark::bench
