/*
 * Edits and splits absolute paths purely as bytes, without asking the file system.
 * NormaliseAbsolutePath yields the spelling that LastComponent and ParentPath rely on, since a
 * trailing slash would give them an empty last component.
 */
#include "PathText.h"

#include <algorithm>

namespace ravelmark {

std::optional<std::string> NormaliseAbsolutePath(std::string_view text) {
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Empty or "/a/b" without a final slash between rounds: "/a//b/../c" grows through "/a",
    // "/a/b", "/a" to "/a/c".
    std::string path;
    path.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == '/')
            ++pos;
        const std::size_t end = std::min(text.find('/', pos), text.size());
        const std::string_view component = text.substr(pos, end - pos);
        if (component == "..") {
            // With an empty path rfind gives npos, on which erase would throw; the min makes it 0.
            path.erase(std::min(path.rfind('/'), path.size())); // "/.." empties: "/" below
        } else if (!component.empty() && component != ".") {
            path += '/';
            path += component;
        }
        pos = end;
    }
    if (path.empty())
        path.push_back('/');
    return path;
}

void AppendComponent(std::string& path, std::string_view name) {
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
}

std::string_view LastComponent(std::string_view path) noexcept {
    if (path.size() <= 1)
        return path;
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view ParentPath(std::string_view path) noexcept {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // The parent of "/" is "/" again, so a climbing loop must stop there itself.
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

void AppendShownName(std::string& out, std::string_view name) {
    const std::size_t start = out.size();
    out += name;
    // Through a plain pointer: the loop runs once for every byte of every name listed.
    for (char *at = out.data() + start, *end = out.data() + out.size(); at != end; ++at) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as below
        // 0x20.
        const auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x20 || byte == 0x7F)
            *at = '?';
    }
}

bool IsAcceptableEntryName(std::string_view name) noexcept {
    // The explicit length 2 keeps the NUL in the searched set.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

} // namespace ravelmark
