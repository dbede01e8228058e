#pragma once

// Where a save's path leads. The path is walked one name at a time, as the kernel would walk it,
// so that every symbolic link on the way can be judged before it is followed: a save never goes
// through a link that another user planted in a shared folder such as /tmp.

#include "PosixDir.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace ravelmark {

// The folder that holds the file a save writes, and the file's name in it. The name is never a
// symbolic link: links are followed to the end of their chain (a dangling one to the name it
// points at), so the file is found or made where the link leads and the link stays as it was.
struct SaveTarget {
    posix::UniqueFd folder; // O_PATH: enough to name entries in it
    std::string folderPath; // the folder's path, links resolved (for messages)
    std::string name;
};

// The rule of the kernel's protected_symlinks, applied whether or not the system switches it
// on: a link inside a sticky, world-writable folder is followed only by its owner or when the
// folder's owner also owns the link. Anyone may plant a link in /tmp; a link that someone else
// planted there could send our file anywhere that we, not they, may write.
[[nodiscard]] bool MayFollowLink(const struct stat& folder, const struct stat& link,
                                 uid_t follower) noexcept;

// Follows `path` (absolute, or relative to the working folder) to the file it names. Nothing
// when it cannot name a file: a folder on the way is missing or cannot be searched, a name is
// too long, the path ends in a folder ("/", ".", "..", a trailing "/"), a link is refused by the
// rule above, or links lead on more than 40 times.
[[nodiscard]] std::optional<SaveTarget> FindSaveTarget(std::string_view path);

} // namespace ravelmark
