#pragma once

// The order in which a folder's names are listed, as file managers sort: runs of digits compare
// as numbers ("file2" before "file10"), letters without regard to case. Hand-written on purpose:
// a locale's collator depends on the environment the program happens to start in, and the
// listing must not.

#include <string_view>

namespace ravelmark {

// Negative, zero or positive. A total order on byte strings: names that compare equal as text
// ("a" and "A", "7" and "07") are ordered by their bytes, so zero means the same bytes.
//
// Case is folded for ASCII and for the letters of the Latin, Greek and Cyrillic blocks that
// have one simple lower-case partner. Bytes that are not valid UTF-8 sort after all text, among
// themselves by value. Digit runs are ASCII digits of any length.
[[nodiscard]] int NaturalCompare(std::string_view a, std::string_view b) noexcept;

} // namespace ravelmark
