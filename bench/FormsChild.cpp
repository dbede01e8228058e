// The listing's forms saved from a pane of the real main window on Qt's offscreen platform, one
// after another, each timed apart with the growth of the process's peak memory while it was
// written; then "Copy List" of the same pane.

#include "BenchChildren.h"
#include "BenchSupport.h"
#include "OffscreenProgram.h"

#include "CopyList.h"
#include "DetailsReader.h"
#include "FolderTree.h"
#include "ListingFile.h"
#include "MainWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ravelmark::bench {

namespace {

// Starts the peak resident memory (VmHWM) again from the present one, so the peak read after a
// step is that step's own. Without it (an old kernel) the peaks only grow, and the figures
// overstate the later steps.
void ResetPeakMemory() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
    ::close(fd);
}

// Runs `step` and prints "wall cpu peakGrowthKb" for it: the CPU time of every thread, which
// a loaded machine changes less than the wall time.
template <typename Step>
void Measured(Step step) {
    ResetPeakMemory();
    const long before = StatusKb("VmRSS:");
    const double cpu = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    step();
    const auto t1 = Clock::now();
    std::printf(" %.6f %.6f %ld", Seconds(t0, t1), ProcessCpuSeconds() - cpu,
                StatusKb("VmHWM:") - before);
}

} // namespace

int FormsChild(const std::string& path, int depth, const std::string& outDir) {
    const OffscreenProgram program(path, depth);
    Form1->tv22DragDrop(Form1->tv2, Form1->tv1, 0, 0);
    QCoreApplication::processEvents();

    const FolderTree& tree = Form1->tv2->Tree();
    ListingContext context;
    context.rootPath = path;
    context.depth = static_cast<std::uint32_t>(depth);
    context.filter = "*.*";
    StampListingDate(context);
    std::printf("%zu", tree.NodeCount());
    auto fileFor = [&](int k, ListingForm form) {
        return QString::fromStdString(outDir + "/form-" + std::to_string(k) + "." +
                                      std::string(InfoOf(form).extension));
    };
    // The first type's listing as "Save list" writes it, then each form as the save dialog's
    // types would have it written, sizes and dates read as the window reads them.
    Measured([&] { WriteListingFile(tree, fileFor(0, ListingForm::kText)); });
    for (std::size_t k = 0; k < kListingFormCount; ++k) {
        const auto form = static_cast<ListingForm>(k);
        const QString file = fileFor(static_cast<int>(k) + 1, form);
        Measured([&] {
            if (!InfoOf(form).needsDetails) {
                WriteListingFile(tree, file, form, context, {});
                return;
            }
            DetailsReader reader;
            WriteListingFile(tree, file, form, context,
                             [&](const FolderTree& t, std::span<const NodeId> nodes,
                                 std::span<ItemDetails> out) { reader.Read(t, nodes, out); });
        });
        std::fflush(stdout);
    }
    Measured([&] { QGuiApplication::clipboard()->setMimeData(ListMimeData(tree)); });
    std::printf("\n");
    return 0;
}

} // namespace ravelmark::bench
