/*
 * Turns values from user-dirs text, the environment and the password database into absolute paths,
 * each passed through NormaliseAbsolutePath. A user-dirs line goes through ShellWord, which
 * removes the quoting, and then ExpandValue, which puts the home directory in. The parser takes
 * that directory as an argument and reads no environment itself. A value that is refused leaves
 * its field as it was, while HomeDirectory falls back to "/".
 */
#include "UserDirs.h"

#include "PathText.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace ravelmark {

namespace {

// With "\r" as a blank, a bare word on a CR LF line ends before the CR.
bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r';
}

// The value after "=" as a shell would read it: one double-quoted word (backslash escapes the
// next byte) or a bare word.
std::string ShellWord(std::string_view text) {
    std::string word;
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // Text after the closing quote is ignored; without a closing quote the word runs to the end of
    // the line.
    if (i < text.size() && text[i] == '"') {
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            // A backslash that is the last byte has nothing to escape and is kept.
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            word += text[i];
        }
        return word;
    }
    for (; i < text.size() && !IsBlank(text[i]) && text[i] != '#'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        word += text[i];
    }
    return word;
}

std::optional<std::string> ExpandValue(std::string_view value, std::string_view home) {
    constexpr std::string_view kHome = "$HOME";
    // The name must end there or meet a slash: with home "/home/u", "$HOME/Docs" gives
    // "/home/u/Docs", but "$HOMEX/Docs" is not expanded and, being relative, is refused.
    if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
        std::string path(home);
        path += value.substr(kHome.size());
        return NormaliseAbsolutePath(path);
    }
    return NormaliseAbsolutePath(value); // nullopt unless "/Path": no other form is defined
}

} // namespace

UserDirs ParseUserDirs(std::string_view text, std::string_view home) {
    UserDirs dirs;
    const struct {
        std::string_view key;
        std::string* target;
    } keys[] = {
        {"XDG_DESKTOP_DIR", &dirs.desktop},
        {"XDG_DOCUMENTS_DIR", &dirs.documents},
        {"XDG_TEMPLATES_DIR", &dirs.templates},
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Without a last newline, find gives npos and min cuts it to the size: for "a\nb" the ends
        // are 1 and 3, and `pos` becomes 2, then 4, which stops the loop.
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        for (const auto& k : keys) {
            if (key != k.key)
                continue;
            // When a key comes twice the later usable value wins; a refused one does not erase the
            // earlier.
            if (auto path = ExpandValue(ShellWord(line.substr(equals + 1)), home))
                *k.target = std::move(*path);
        }
    }
    return dirs;
}

std::string AbsolutePathFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr)
        return {};
    return NormaliseAbsolutePath(value).value_or(std::string());
}

std::string HomeDirectory() {
    if (std::string home = AbsolutePathFromEnvironment("HOME"); !home.empty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, hence the fixed size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    // A user without an entry gives 0 with a null result, so both are checked. `pw_dir` points
    // into `buffer` and must be used before that goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr)
        return NormaliseAbsolutePath(result->pw_dir).value_or(std::string("/"));
    return "/";
}

} // namespace ravelmark
