#pragma once

// The file-type filter's texts: the filter text of description|mask pairs, and the test of an
// item's displayed name against a mask.

#include <string>
#include <string_view>
#include <vector>

namespace ravelmark {

struct FilterEntry {
    std::string description;
    std::string mask;
    bool operator==(const FilterEntry&) const = default;
};

// Splits "description|mask|description|mask..." into entries. A last description with no "|"
// behind it gives no entry; a text that ends in "|" gives its last entry an empty mask.
[[nodiscard]] std::vector<FilterEntry> SplitFilterText(std::string_view filter);

// The extension of a displayed name: from its last ".", when no "\" or ":" follows it.
[[nodiscard]] std::string_view NameExtension(std::string_view name) noexcept;

// Whether an item with this displayed name passes the mask. The mask is plain text: an item
// passes when it has no extension, when the mask is exactly "*.*", or when "*" followed by its
// extension is a piece of the mask (byte for byte, with case).
[[nodiscard]] bool PassesMask(std::string_view displayName, std::string_view mask);
// Whether every item passes the mask, whatever its name: then no name need be made to test it.
[[nodiscard]] inline bool PassesEveryName(std::string_view mask) noexcept { return mask == "*.*"; }

} // namespace ravelmark
