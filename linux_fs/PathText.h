#pragma once

// Texts of file-system paths and names as the Linux namespace handles them: byte strings, never
// decoded, never looked up relative to the working directory.

#include <optional>
#include <string>
#include <string_view>

namespace ravelmark {

// An absolute path in the one spelling the namespace keeps: runs of "/" folded into one, "."
// dropped, ".." taken back over the component before it (by text, as file managers and shells
// do, so that the path shown is the path typed; "/.." is "/"), no trailing "/" except for "/"
// itself. Nullopt for a relative or empty text and for one holding a NUL byte, which no path
// can hold.
[[nodiscard]] std::optional<std::string> NormaliseAbsolutePath(std::string_view text);

// Appends "/" and `name` to an absolute path, without doubling the slash after "/".
void AppendComponent(std::string& path, std::string_view name);

// The last component of a normalised absolute path; "/" for "/" itself.
[[nodiscard]] std::string_view LastComponent(std::string_view path) noexcept;
// Everything before the last component: "/" for "/x", "/a" for "/a/b".
[[nodiscard]] std::string_view ParentPath(std::string_view path) noexcept;

// Appends a name as it is shown: every control byte (below 0x20, and 0x7F) becomes "?", so that a
// listing keeps one line per node. Other bytes, invalid UTF-8 included, pass unchanged.
void AppendShownName(std::string& out, std::string_view name);

// Whether a folder may take `name` as a new entry name: not empty, not "." or "..", no "/" and
// no NUL byte.
[[nodiscard]] bool IsAcceptableEntryName(std::string_view name) noexcept;

} // namespace ravelmark
