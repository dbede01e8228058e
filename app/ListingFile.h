#pragma once

// Writing the list pane to a listing file, through the safe save of ListingSave.h: the listing is
// written whole beside the target before it takes the target's place.

#include "FolderTree.h"
#include "ListingForms.h"
#include "ReplacementFile.h"

#include <QString>

#include <vector>

namespace ravelmark {

// Raises EFCreateError "Cannot create file <path>" when the file cannot be made, and
// EWriteError "Cannot write file <path>" when writing or placing the listing fails. `calls` are
// the file calls to use (tests pass their own to make one fail). Returns the saves into the same
// folder that were killed while they wrote a file in place, each with the backup that holds that
// file's earlier contents: the user is to be told of them.
std::vector<InterruptedSave> WriteListingFile(const FolderTree& tree, const QString& path,
                                              FileCalls& calls = FileCalls::System());
// The same in one of the listing's forms; `details` gives the sizes and dates of the forms that
// show them, and may throw to stop the save, which then writes nothing and keeps any earlier
// file. `totals`, when given, receives what the form counted.
std::vector<InterruptedSave> WriteListingFile(const FolderTree& tree, const QString& path,
                                              ListingForm form, const ListingContext& context,
                                              const DetailsSource& details,
                                              FileCalls& calls = FileCalls::System(),
                                              ListingTotals* totals = nullptr);

// The closing box's text after `path` was saved in `form`: "<path> saved.", and after a form
// with sizes and dates, what the listing lacks: the folders that could not be read (those kept
// closed by the depth are not counted) and the items without a size or date.
[[nodiscard]] QString SavedText(const QString& path, ListingForm form, const ListingTotals& totals);

// What the user is told of an interrupted save.
[[nodiscard]] QString InterruptedSaveText(const InterruptedSave& save);

} // namespace ravelmark
