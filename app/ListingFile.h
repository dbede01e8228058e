#pragma once

// Writing the list pane to a listing file. The listing is written whole to a temporary file
// beside the target before it takes the target's place (ReplacementFile), so a failed save never
// leaves a truncated listing, never loses an earlier file at that path, and never replaces what
// is not a regular file.

#include "FolderTree.h"
#include "ReplacementFile.h"

#include <QString>

namespace ravelmark {

// Raises EFCreateError "Cannot create file <path>" when the file cannot be made, and
// EWriteError "Cannot write file <path>" when writing or placing the listing fails. `calls` are
// the file calls to use (tests pass their own to make one fail).
void WriteListingFile(const FolderTree& tree, const QString& path,
                      FileCalls& calls = FileCalls::System());

} // namespace ravelmark
