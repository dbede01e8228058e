#pragma once

// Reading one folder for a walk's listing, on whichever thread reads it: opening the folder at
// its place (with the loop and kernel file system checks), reading it whole, then reading its
// sub-folders as the walk will ask about them. FolderReader decides where each read runs and
// keeps what it brings back.

#include "FolderReader.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ravelmark {

// What one listing's read brings back to the walk.
struct ListOutcome {
    bool listed = false; // false: nothing to list
    int error = 0;       // the folder could not be opened or read: why (an errno value)
    FolderReading reading;
    std::optional<std::vector<posix::DevIno>> ancestors;
    std::vector<FolderPeek> peeks;
    // Sub-folders the walk's thread opened but could not answer for without looking where links
    // lead: answered together, in one read on the reader thread.
    std::vector<std::pair<std::size_t, std::string>> deferred; // place in peeks, name
};

// Opens the folder at `place`. Invalid when it cannot be opened (errno says why), when it is a
// link that leads back onto its own path, or when it enters a kernel file system below the walk's
// root (errno 0: no failure, a folder without items).
[[nodiscard]] posix::UniqueFd OpenPlace(const FolderPlace& place);

// Lists a folder: over `kept`, or over the folder at `place`, opened and read whole however
// large (only a folder with more than 4 GB of names, past what a reading's offsets reach, would
// list as empty); then reads its sub-folders as the walk will ask about them. `onWalkThread`
// (a folder on a local file system, read on the walk's own thread): nothing is done that could
// reach another file system; a sub-folder that a link leads to, or whose reading would have to
// look where its links lead, is left to be asked about on its own.
void ListFolder(std::optional<FolderReading> kept, const FolderPlace& place,
                TShellObjectTypes types, std::span<std::byte> buffer, bool onWalkThread,
                ListOutcome& outcome);

} // namespace ravelmark
