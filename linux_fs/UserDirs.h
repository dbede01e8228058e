#pragma once

// Where the user's folders are on a freedesktop system: the XDG base directories from the
// environment and the user directories from user-dirs.dirs.

#include <string>
#include <string_view>

namespace ravelmark {

// The user directories that the namespace maps special folders to; empty when the file does
// not name one.
struct UserDirs {
    std::string desktop;
    std::string documents;
    std::string templates;
};

// Reads the text of user-dirs.dirs(5): lines XDG_NAME_DIR="$HOME/Path" or XDG_NAME_DIR="/Path",
// shell-quoted, "#" lines ignored. Values come back as normalised absolute paths.
[[nodiscard]] UserDirs ParseUserDirs(std::string_view text, std::string_view home);

// An environment variable that holds an absolute path; empty when it is unset or relative (the
// base-directory rules call a relative value invalid).
[[nodiscard]] std::string AbsolutePathFromEnvironment(const char* variable);

// $HOME, or the password database's home directory when $HOME is not an absolute path.
[[nodiscard]] std::string HomeDirectory();

} // namespace ravelmark
