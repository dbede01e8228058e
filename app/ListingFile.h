#pragma once

// Writing the list pane to a listing file, through the safe save of ListingSave.h: the listing is
// written whole beside the target before it takes the target's place.

#include "FolderTree.h"
#include "ListingForms.h"
#include "ReplacementFile.h"

#include <QString>

class QMimeData;

namespace ravelmark {

// Raises EFCreateError "Cannot create file <path>" when the file cannot be made, and
// EWriteError "Cannot write file <path>" when writing or placing the listing fails. `calls` are
// the file calls to use (tests pass their own to make one fail).
void WriteListingFile(const FolderTree& tree, const QString& path,
                      FileCalls& calls = FileCalls::System());

// The same in one of the listing's forms; `details` gives the sizes and dates of the forms that
// show them, and may throw to stop the save, which then writes nothing and keeps any earlier
// file.
void WriteListingFile(const FolderTree& tree, const QString& path, ListingForm form,
                      const ListingContext& context, const DetailsSource& details,
                      FileCalls& calls = FileCalls::System());

// "Copy List": the pane as plain text (the listing's lines, tab-indented) and as HTML (nested
// lists), so that a paste into a mail or a word processor keeps the outline (caller owns).
[[nodiscard]] QMimeData* ListMimeData(const FolderTree& tree);

} // namespace ravelmark
