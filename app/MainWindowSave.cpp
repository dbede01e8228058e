// "Save list": the save dialog, the listing file, and the confirmation.
//
// Both touch the file system on the window's thread. Qt's dialog reads the entries' details of
// the folder it shows on a thread of its own (which may stay waiting for a mount that never
// answers; the program's end lets it be, see TSaveDialog::LetGoAtExit), but it checks on this
// thread the folder it opens at and every folder the user goes into; a mount that does not
// answer there holds the window. The listing is written on this thread into the folder the
// dialog has just shown, so it waits only if that mount stops answering in between. The sizes
// and dates that some forms show are read on reader threads, under the rebuild monitor: the
// progress window after half a second, Stop, and nothing written when stopped.

#include "MainWindow.h"

#include "DetailsReader.h"
#include "Edit.h"
#include "Exceptions.h"
#include "FilterComboBox.h"
#include "IntegerText.h"
#include "ListingFile.h"
#include "MessageBoxes.h"
#include "RebuildMonitor.h"
#include "SaveDialog.h"

namespace ravelmark {

void TForm1::SpeedButton2Click(QObject*) {
    if (!sv1->Execute())
        return; // cancelled: nothing written, nothing shown
    const QString name = sv1->FileName();
    const ListingForm form = sv1->Form();
    // A save into a folder where an earlier one was killed while it wrote a file in place tells
    // of it first: that file may hold a cut listing, its earlier contents are in a hidden backup.
    ListingTotals totals;
    const auto confirm = [&](const std::vector<InterruptedSave>& interrupted) {
        for (const InterruptedSave& save : interrupted)
            ShowMessage(InterruptedSaveText(save));
        ShowMessage(SavedText(name, form, totals));
    };
    if (!InfoOf(form).needsDetails) {
        confirm(WriteListingFile(tv2->Tree(), name, form, ListContext(), {}));
        return;
    }
    const ListingContext context = ListContext();
    bool saved = false;
    std::vector<InterruptedSave> interrupted;
    const RebuildMonitor::Outcome outcome = rebuilds_->Watch(*tv2, [&] {
        DetailsReader reader([this] { rebuilds_->WhileWaiting(std::string_view()); });
        std::size_t read = 0;
        std::string folder;
        interrupted = WriteListingFile(
            tv2->Tree(), name, form, context,
            [&](const FolderTree& tree, std::span<const NodeId> nodes, std::span<ItemDetails> out) {
                // The progress window counts the items read, and names the folder of the block.
                const NodeId parent = nodes.empty() ? kNoNode : tree.Parent(nodes.front());
                tree.Item(parent != kNoNode ? parent : nodes.front())
                    .GetName(NameKind::Parsing, folder);
                rebuilds_->ReadingDetails(read, tree.NodeCount(), folder);
                reader.Read(tree, nodes, out);
                read += nodes.size();
            },
            FileCalls::System(), &totals);
        saved = true;
    });
    if (outcome == RebuildMonitor::Outcome::Complete && saved)
        confirm(interrupted);
}

ListingContext TForm1::ListContext() const {
    ListingContext context;
    const FolderTree& tree = tv2->Tree();
    if (tree.TopNode() != kNoNode)
        context.rootPath = tree.Item(tree.TopNode()).ParsingPath();
    try {
        const std::int32_t depth = StrToInt(mask1->text().toStdString());
        context.depth = depth > 0 ? static_cast<std::uint32_t>(depth) : 0;
    } catch (const EConvertError&) {
        context.depth = 0;
    }
    context.filter = filter1->Mask();
    StampListingDate(context);
    return context;
}

} // namespace ravelmark
