#pragma once

// The drop's directory test, asked where a mount that never answers cannot hold the window: a
// stat of a path on a dead network share or a hung FUSE mount sleeps in the kernel until the mount
// goes, so the stat runs on a reader thread of its own (ReaderThread.h) and the caller waits for
// it with a poll, as the namespace waits for its reader. A wait that the poll ends (by throwing)
// leaves the thread behind with the stat, owning the path and the answer's place; nothing ever
// joins it.

#include "ReaderThread.h"

#include <functional>
#include <string_view>

namespace ravelmark {

// IsDirectoryPath(path), run on a thread of its own. `poll` is called on the caller's thread every
// ReaderThread::kPollInterval while the answer has not come; an exception it throws abandons the
// test and passes on. Without a poll the caller simply waits.
[[nodiscard]] bool IsDirectoryPathAwaited(std::string_view path, const std::function<void()>& poll);

// Why folders at absolute paths cannot be listed, as errno values: ENOENT and the like when the
// path leads nowhere, ENOTDIR when it is no folder, EACCES or EIO when the folder cannot be
// opened or read; 0 when it opens and its first entries read. Asked on one reader thread, kept
// from question to question, for the same reason as above: a folder on a mount that does not
// answer. Asked only after a walk found nothing in a folder, or could not list it, to say why.
class FolderErrors {
public:
    [[nodiscard]] int Of(std::string_view path, const std::function<void()>& poll);

private:
    ReaderThread thread_;
};

} // namespace ravelmark
