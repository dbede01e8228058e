/*
 * Cuts a filter text into description and mask pairs, and tests displayed names against one mask
 * by plain substring search, without expanding wildcards.
 */
#include "FileFilter.h"

namespace ravelmark {

std::vector<FilterEntry> SplitFilterText(std::string_view filter) {
    std::vector<FilterEntry> entries;
    std::string_view rest = filter;
    std::size_t bar = rest.find('|');
    // Each round takes two pieces: "Text|*.txt|All|*.*" gives ("Text", "*.txt") and ("All",
    // "*.*").
    while (bar != std::string_view::npos) {
        FilterEntry entry;
        entry.description = std::string(rest.substr(0, bar));
        rest.remove_prefix(bar + 1);
        const std::size_t next = rest.find('|');
        if (next != std::string_view::npos) {
            entry.mask = std::string(rest.substr(0, next));
            rest.remove_prefix(next + 1);
        } else {
            entry.mask = std::string(rest);
            rest = {};
        }
        entries.push_back(std::move(entry));
        bar = rest.find('|');
    }
    return entries;
}

std::string_view NameExtension(std::string_view name) noexcept {
    // The rightmost of the three characters decides: "a.b\c" stops at the backslash and has no
    // extension, while "a.tar.gz" gives ".gz".
    const std::size_t last = name.find_last_of(".\\:");
    if (last == std::string_view::npos || name[last] != '.')
        return {};
    return name.substr(last);
}

bool PassesMask(std::string_view displayName, std::string_view mask) {
    const std::string_view extension = NameExtension(displayName);
    if (extension.empty())
        return true;
    if (PassesEveryName(mask))
        return true;
    // "notes.txt" looks for "*.txt", which "*.doc;*.txt" contains; "notes.TXT" fails there.
    std::string pattern = "*";
    pattern.append(extension);
    return mask.find(pattern) != std::string_view::npos;
}

} // namespace ravelmark
