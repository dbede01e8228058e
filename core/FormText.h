#pragma once

// What the listing forms share in writing text: names made valid UTF-8, names as the pane shows
// them, dates in ISO 8601, the kind of an item. Plain arithmetic on bytes and days: no locale,
// no time-zone call, no file-system call.

#include "FormWriters.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ravelmark {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point that starts at `at` (which must be below `bytes.size()`) and the number of bytes
// it takes. An ill-formed sequence gives U+FFFD for its maximal subpart (the longest start of a
// well-formed sequence, at least one byte), as Unicode recommends and as Qt, Python and browsers
// replace it: "\xE2\x82x" is U+FFFD then "x", "\xC0\xAF" two U+FFFD, a surrogate's three bytes
// three.
[[nodiscard]] std::size_t NextCodePoint(std::string_view bytes, std::size_t at,
                                        char32_t& codePoint) noexcept;

// Appends `bytes` as valid UTF-8: each ill-formed part as U+FFFD, the rest unchanged.
void AppendUtf8(std::string& out, std::string_view bytes);

// Appends a name as the pane shows it, safe for any text file: valid UTF-8 as above, and every
// control character (C0, DEL, and C1 U+0080-U+009F) as "?". The pane's text holds no C0 control
// byte already (the namespace shows them as "?"); this also covers C1 characters, text from
// another namespace, and the root's path.
void AppendShownText(std::string& out, std::string_view text);

// Appends a shown name (AppendShownText) with & < > " ' as HTML character references: text for
// an element's content or a quoted attribute.
void AppendHtmlText(std::string& out, std::string_view text);

// Appends a UTF-8 code point; one outside Unicode or a surrogate as U+FFFD.
void AppendCodePoint(std::string& out, char32_t codePoint);

void AppendDecimal(std::string& out, std::uint64_t value);

// Appends the local time of `seconds` since 1970-01-01 UTC at `utcOffset` seconds east of UTC, in
// ISO 8601's extended form with the offset: "2026-12-17T14:03:09+01:00" ("+00:00" for UTC).
// Whole minutes of the offset are kept (ISO 8601 has none smaller; only local mean times before
// 1900 have seconds), so the text names exactly the instant `seconds`. A year outside 0000-9999
// is written in the expanded form with its sign ("-0001", "+10000"). The proleptic Gregorian
// calendar, computed on days alone.
void AppendIso8601(std::string& out, std::int64_t seconds, std::int32_t utcOffset);

// Appends the same local date and time as AppendIso8601, without its offset and with a blank
// for the "T" ("2026-12-17 14:03:09"): the form that spreadsheets take for a date and time.
void AppendSpreadsheetTime(std::string& out, std::int64_t seconds, std::int32_t utcOffset);

// How the forms with details name a node's kind: "folder" for a node shown as a folder (also a
// followed link); as its details say, "link" for a link the walk did not follow, "fifo",
// "socket", "character device", "block device"; else "file" (also when the details are not
// known).
[[nodiscard]] std::string_view KindText(const ListedNode& node) noexcept;

// Whether the node's size and date are known.
[[nodiscard]] inline bool DetailsKnown(const ListedNode& node) noexcept {
    return node.details != nullptr && node.details->state == DetailsState::kKnown;
}

} // namespace ravelmark
