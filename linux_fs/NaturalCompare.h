#pragma once

// The order in which a folder's names are listed: the order of the user's file manager, that
// is ICU's collation in the user's collation locale with digit runs as numbers ("file2" before
// "file10"), letter case and accents below the letters ("Apfel", "Äpfel", "Birne"), the bytes as
// the last tie-break. NameCollator.h tells the whole order, including where names that are not
// UTF-8 go.

#include <string>
#include <string_view>

namespace ravelmark {

// Negative, zero or positive; zero only for the same bytes, so a total order on byte strings.
//
// The locale is read from the environment once, at the first comparison (LC_ALL, LC_COLLATE,
// LANG: the first set; the root collation for C and POSIX), and kept for the life of the
// process, so every listing of a run agrees. Any thread may call it, several at once.
[[nodiscard]] int NaturalCompare(std::string_view a, std::string_view b) noexcept;

// Appends a sort key of the name to `out` (NameCollator::AppendPrimaryKey): names whose keys
// differ are in the order of their keys, names with equal keys in NaturalCompare's. False when
// the name (or the user's locale) has none.
[[nodiscard]] bool AppendNaturalKey(std::string_view name, std::string& out);

} // namespace ravelmark
