/*
 * Gathers a listing's bytes into blocks, passes them to a replacement file and turns that file's
 * outcome into a result or an exception. SaveListingFile opens the save, lets the caller's
 * function feed it through a sink, and commits last, so an exception from that function skips the
 * commit. WriteListingForm produces the bytes for such a sink from a folder tree.
 */
#include "ListingSave.h"

#include "Exceptions.h"
#include "ListingWriter.h"

#include <string_view>
#include <utility>

namespace ravelmark {

ListingFileSave::ListingFileSave(std::string path, FileCalls& calls)
    : path_(std::move(path)), file_(calls) {
    if (!file_.Open(path_))
        throw EFCreateError("Cannot create file " + path_);
    block_.reserve(kBlock);
}

void ListingFileSave::Append(std::string_view bytes) {
    block_.append(bytes);
    // Written out from 262144 - 4096 = 258048 bytes on, so a piece of up to 4096 bytes fits the
    // reserved block without making it grow.
    if (block_.size() >= kBlock - 4096) {
        file_.Append(block_);
        block_.clear();
    }
}

std::vector<InterruptedSave> ListingFileSave::Commit() {
    // The last, partly filled block must reach the file before it is put in place, or the listing
    // would lose its end.
    file_.Append(block_);
    block_.clear();
    switch (file_.Commit()) {
    case ReplacementFile::Outcome::Placed:
        return file_.Interrupted();
    case ReplacementFile::Outcome::CannotCreate:
        throw EFCreateError("Cannot create file " + path_);
    case ReplacementFile::Outcome::CannotWrite:
        throw EWriteError("Cannot write file " + path_);
    case ReplacementFile::Outcome::EarlierContentsKept:
        throw EWriteError("Cannot write file " + path_ + "; its earlier contents are in " +
                          file_.KeptPath());
    }
    return {};
}

std::vector<InterruptedSave> SaveListingFile(const std::string& path,
                                             const std::function<void(const FormSink&)>& write,
                                             FileCalls& calls) {
    ListingFileSave save(path, calls);
    write([&](std::string_view piece) { save.Append(piece); });
    return save.Commit();
}

ListingTotals WriteListingForm(const FolderTree& tree, ListingForm form,
                               const ListingContext& context, const DetailsSource& details,
                               const FormSink& sink) {
    if (form == ListingForm::kText) {
        // The plain listing reads nothing more.
        WriteListing(tree, [&](std::string_view line) { sink(line); });
        return {};
    }
    return WriteForm(tree, form, context, details, sink);
}

} // namespace ravelmark
