#pragma once

// Writing the list pane to a listing file. The listing goes to a temporary file beside the
// target, which replaces the target only once every byte is written, so a failed save never
// leaves a truncated listing or loses an earlier file at that path.

#include "FolderTree.h"

#include <QString>

namespace ravelmark {

// Raises EFCreateError "Cannot create file <path>" when the file cannot be made, and
// EWriteError "Cannot write file <path>" when writing or replacing the target fails.
void WriteListingFile(const FolderTree& tree, const QString& path);

} // namespace ravelmark
