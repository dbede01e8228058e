#pragma once

// Saving a listing to a file: written whole to a temporary file beside the target before it
// takes the target's place (ReplacementFile), so a failed or abandoned save never leaves a
// truncated listing, never loses an earlier file at that path, and never replaces what is not a
// regular file. The window's "Save list" and the command's --output both save through here.

#include "FolderTree.h"
#include "ListingForms.h"
#include "ReplacementFile.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ravelmark {

// A listing being saved at a path (the path's bytes, as shown in messages). Making it makes the
// temporary file, so a path where no file can be made fails before any walk: EFCreateError
// "Cannot create file <path>". Dropped without Commit, it leaves the target as it was.
class ListingFileSave {
public:
    explicit ListingFileSave(std::string path, FileCalls& calls = FileCalls::System());
    ListingFileSave(const ListingFileSave&) = delete;
    ListingFileSave& operator=(const ListingFileSave&) = delete;

    // Adds bytes, gathered into blocks: one write call per block instead of one per line.
    void Append(std::string_view bytes);
    // Puts the listing in place, and gives the earlier saves into the same folder that were cut
    // short (their backups, found when this save began). Raises EFCreateError or EWriteError
    // "Cannot write file <path>".
    std::vector<InterruptedSave> Commit();
    // After a Commit that failed while writing over the target in place, and failed to put its
    // earlier contents back: where they are kept.
    [[nodiscard]] const std::string& KeptPath() const noexcept { return file_.KeptPath(); }

private:
    static constexpr std::size_t kBlock = 256 * 1024;
    std::string path_;
    ReplacementFile file_;
    std::string block_;
};

// Saves what `write` hands to its sink at `path` (the path's bytes, as shown in messages).
// Raises EFCreateError "Cannot create file <path>" when the file cannot be made, and EWriteError
// "Cannot write file <path>" when writing or placing it fails. An exception that `write` throws
// (a stop) passes on and leaves the target as it was. Gives the earlier saves into the same
// folder that were cut short.
std::vector<InterruptedSave> SaveListingFile(const std::string& path, const std::function<void(const FormSink&)>& write,
                     FileCalls& calls = FileCalls::System());

// Writes the tree in `form` to a sink: the plain listing line by line, any other form through
// its writer (asking `details` for sizes and dates where the form shows them). Gives what the
// form counted (nothing for the plain listing).
ListingTotals WriteListingForm(const FolderTree& tree, ListingForm form,
                               const ListingContext& context, const DetailsSource& details,
                               const FormSink& sink);

} // namespace ravelmark
