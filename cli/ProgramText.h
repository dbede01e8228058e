#pragma once

// What the command writes to the terminal besides the listing: its messages, in the one form
// `ravelmark-list: <what>: <why>`, with the bytes of a name shown safely.

#include <cstddef>
#include <string>
#include <string_view>

namespace ravelmark::cli {

// Appends `text` as a terminal may show it: a control byte (below 0x20, and 0x7F) as "?", as
// the listing writes it, so that a name cannot move the cursor or change the terminal's state.
// At most `columns` characters: a longer text keeps its end (the folder's own name) behind
// "...". A character is a UTF-8 sequence, never cut in two.
void AppendShown(std::string& out, std::string_view text, std::size_t columns = std::string::npos);

// Writes all of `bytes`, going on after an interrupted call; false on any other failure.
bool WriteAll(int fd, std::string_view bytes);

// Writes "ravelmark-list: <what>: <why>" and a line end to standard error.
void Complain(std::string_view what, std::string_view why);

} // namespace ravelmark::cli
