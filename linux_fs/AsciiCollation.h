#pragma once

// The order that an ICU collator gives names made of ASCII, computed from two small tables
// instead of by ICU, which is several times slower on the short names a folder holds.
//
// The tables are read from the collator itself: each ASCII character's primary weight as a rank
// (0 for a character the collator ignores), and its rank among the characters of the same
// primary weight at the tertiary level (letter case). The comparison then follows the
// collator's algorithm on those ranks: primary weights first, runs of digits as numbers, the
// tertiary ranks only where every primary weight agreed. That is exact only when each ASCII
// character stands for one collation element of its own, so Derive() refuses a collator that
// joins ASCII characters (the contractions "ch" in Czech, "aa" in Danish, "cs" in Hungarian),
// expands one into several elements, sets its ASCII characters apart at the secondary level
// (Lithuanian "y"), or uses a strength other than tertiary. It then checks the tables against
// the collator on a set of probe names built from every ASCII character, and refuses them on
// any disagreement. Where the tables are refused, ICU compares every pair.
//
// A name that also holds other bytes is decided here only when the ASCII part before them
// settles it at the primary level: two elements differ, and neither is followed by a byte
// that could extend it (a combining mark after a letter, another digit after a number).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct UCollator;

namespace ravelmark {

class AsciiCollation {
public:
    // The tables for `collator`, which must compare digit runs as numbers; nothing when its
    // order of ASCII names cannot be computed from them exactly.
    [[nodiscard]] static std::optional<AsciiCollation> Derive(const UCollator* collator);

    // The collator's order of a and b, -1, 0 or 1 (0 for names it does not tell apart, such
    // as "a1" and "a01"); nothing when bytes outside ASCII take part in the decision.
    [[nodiscard]] std::optional<int> Compare(std::string_view a, std::string_view b) const noexcept;

    // Appends to `out` a key of an ASCII name whose byte order (as unsigned bytes, a key that
    // is the start of another first) is Compare()'s order at the primary level: two names whose
    // keys differ compare as their keys do; names with equal keys are left to Compare(). A
    // folder's names are sorted on their keys several times faster than pair by pair. False,
    // with `out` as it was, for a name holding a byte outside ASCII.
    [[nodiscard]] bool AppendPrimaryKey(std::string_view name, std::string& out) const;

private:
    AsciiCollation() = default;

    // Whether the tables order the probe names exactly as `collator` does.
    [[nodiscard]] bool Agrees(const UCollator* collator) const;

    // Rank of each character's primary weight, 0 when the collator ignores the character;
    // every digit holds the rank of the numbers.
    std::array<std::uint8_t, 128> primary_{};
    // Rank at the tertiary level among the characters of the same primary rank.
    std::array<std::uint8_t, 128> tertiary_{};
    // No character but the digits holds the rank of the numbers, so a key can tell a number
    // from a character by its first byte.
    bool keys_ = false;
};

} // namespace ravelmark
