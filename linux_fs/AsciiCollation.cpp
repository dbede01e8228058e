#include "AsciiCollation.h"

#include "IcuCollator.h"

#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace ravelmark {

namespace {

// ICU's numeric collation reads at most this many digits as one number: a longer run of
// digits is several numbers in a row, each without its leading zeros.
constexpr std::size_t kMaxNumberDigits = 254;

bool IsAscii(char c) noexcept {
    return static_cast<unsigned char>(c) < 0x80;
}

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

int Sign(int value) noexcept {
    return (value > 0) - (value < 0);
}

// One collation element of a name: a character, or a number of up to kMaxNumberDigits digits
// without its leading zeros (a run of zeros keeps its last one).
struct Element {
    std::size_t begin;
    std::size_t end; // where the next element begins
    bool number;
};

// The element at s[i], which the caller has found to be ASCII and not ignored. A number starts
// at the beginning of a run of digits or where the previous number of the same run ended, as
// in ICU, which drops the leading zeros of each number it cuts from a run.
Element ReadElement(std::string_view s, std::size_t i) noexcept {
    if (!IsDigit(s[i]))
        return {i, i + 1, false};
    std::size_t runEnd = i;
    while (runEnd < s.size() && IsDigit(s[runEnd]))
        ++runEnd;
    while (i + 1 < runEnd && s[i] == '0')
        ++i;
    return {i, std::min(runEnd, i + kMaxNumberDigits), true};
}

// Whether what follows the element can no longer change it: the name ends, or an ASCII
// character follows, which no contraction of an accepted collator joins to an ASCII one. A
// combining mark after a letter or a non-ASCII digit after a number might.
bool Settled(std::string_view s, const Element& element) noexcept {
    return element.end == s.size() || IsAscii(s[element.end]);
}

// Numbers by value: the longer one is larger, as the leading zeros are gone.
int CompareNumbers(std::string_view a, const Element& x, std::string_view b,
                   const Element& y) noexcept {
    const std::size_t lengthA = x.end - x.begin;
    const std::size_t lengthB = y.end - y.begin;
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    return Sign(std::memcmp(a.data() + x.begin, b.data() + y.begin, lengthA));
}

// Whether a string of a collator's contraction set (which holds contractions and characters
// with a context, as the context followed by the character) begins with two ASCII characters.
// A string too long for the buffer is taken as one that does.
bool HasAsciiPair(const USet* strings) noexcept {
    const int32_t items = uset_getItemCount(strings);
    for (int32_t k = 0; k < items; ++k) {
        std::array<UChar, 64> text{};
        UChar32 first = 0;
        UChar32 last = 0;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(strings, k, &first, &last, text.data(),
                                            static_cast<int32_t>(text.size()), &status);
        if (U_FAILURE(status) || (length >= 2 && text[0] < 0x80 && text[1] < 0x80))
            return true;
    }
    return false;
}

// Every contraction and expansion of the collator read: several milliseconds, tens for the
// large East Asian tailorings.
bool JoinsOrExpandsAsciiReadingAll(const UCollator* collator) noexcept {
    UErrorCode status = U_ZERO_ERROR;
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, expansions, true, &status);
    bool found = U_FAILURE(status) || HasAsciiPair(contractions);
    for (UChar32 c = 0; c < 0x80 && !found; ++c)
        found = uset_contains(expansions, c);
    uset_close(contractions);
    uset_close(expansions);
    return found;
}

// Whether the collator may join two ASCII characters into one element (a contraction such as
// Czech "ch", or a character whose weight depends on the one before it) or expand an ASCII
// character into several. The root collation does neither (the tests check it), so only a
// tailoring can: what it adds shows in its tailored set. Only a tailoring that changes an ASCII
// character itself (Turkish "i") has all its contractions and expansions read.
bool JoinsOrExpandsAscii(const UCollator* collator) noexcept {
    UErrorCode status = U_ZERO_ERROR;
    USet* tailored = ucol_getTailoredSet(collator, &status);
    if (U_FAILURE(status))
        return true;
    USet* ascii = uset_open(0, 0x7F);
    const bool pairs = HasAsciiPair(tailored);
    const bool characters = uset_containsSome(tailored, ascii);
    uset_close(ascii);
    uset_close(tailored);
    return pairs || (characters && JoinsOrExpandsAsciiReadingAll(collator));
}

icu::UniqueCollator AtStrength(const UCollator* collator, UColAttributeValue strength) {
    icu::UniqueCollator copy = icu::Clone(collator);
    if (copy)
        ucol_setStrength(copy.get(), strength);
    return copy;
}

std::string Text(char c) {
    return std::string(1, c);
}

} // namespace

std::optional<int> AsciiCollation::Compare(std::string_view a, std::string_view b) const noexcept {
    // The same ASCII bytes at the start give the same elements; a run of digits that goes on
    // past them in either name is read again from its start.
    std::size_t i = 0;
    const std::size_t common = std::min(a.size(), b.size());
    while (i < common && a[i] == b[i] && IsAscii(a[i]))
        ++i;
    if ((i < a.size() && IsDigit(a[i])) || (i < b.size() && IsDigit(b[i])))
        while (i > 0 && IsDigit(a[i - 1]))
            --i;
    std::size_t j = i;
    int tertiary = 0; // the first tertiary difference, counted once every primary weight agrees
    for (;;) {
        while (i < a.size() && IsAscii(a[i]) && primary_[static_cast<unsigned char>(a[i])] == 0)
            ++i;
        while (j < b.size() && IsAscii(b[j]) && primary_[static_cast<unsigned char>(b[j])] == 0)
            ++j;
        if ((i < a.size() && !IsAscii(a[i])) || (j < b.size() && !IsAscii(b[j])))
            return std::nullopt;
        const bool endA = i == a.size();
        const bool endB = j == b.size();
        if (endA && endB)
            return tertiary;
        if (endA || endB) {
            // A name whose elements ran out sorts before one that has another element.
            if (!(endA ? Settled(b, ReadElement(b, j)) : Settled(a, ReadElement(a, i))))
                return std::nullopt;
            return endA ? -1 : 1;
        }
        const Element x = ReadElement(a, i);
        const Element y = ReadElement(b, j);
        const auto ca = static_cast<unsigned char>(a[x.begin]);
        const auto cb = static_cast<unsigned char>(b[y.begin]);
        int order = Sign(primary_[ca] - primary_[cb]);
        if (order == 0 && x.number)
            order = CompareNumbers(a, x, b, y);
        if (order != 0) {
            if (!Settled(a, x) || !Settled(b, y))
                return std::nullopt;
            return order;
        }
        if (tertiary == 0 && !x.number) // equal numbers are the same digits
            tertiary = Sign(tertiary_[ca] - tertiary_[cb]);
        i = x.end;
        j = y.end;
    }
}

bool AsciiCollation::AppendPrimaryKey(std::string_view name, std::string& out) const {
    if (!keys_)
        return false;
    for (char c : name)
        if (!IsAscii(c))
            return false;
    // Each element as its primary rank; a number then also as its length (at most
    // kMaxNumberDigits, one byte) and its digits, so numbers order by length, then digits.
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (primary_[c] == 0) {
            ++i;
            continue;
        }
        const Element element = ReadElement(name, i);
        out.push_back(static_cast<char>(primary_[c]));
        if (element.number) {
            out.push_back(static_cast<char>(element.end - element.begin));
            out.append(name.substr(element.begin, element.end - element.begin));
        }
        i = element.end;
    }
    return true;
}

std::optional<AsciiCollation> AsciiCollation::Derive(const UCollator* collator) {
    if (collator == nullptr)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const bool plain = ucol_getAttribute(collator, UCOL_STRENGTH, &status) == UCOL_TERTIARY &&
                       ucol_getAttribute(collator, UCOL_CASE_LEVEL, &status) == UCOL_OFF &&
                       ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON;
    if (!plain || U_FAILURE(status) || JoinsOrExpandsAscii(collator))
        return std::nullopt;
    const icu::UniqueCollator primary = AtStrength(collator, UCOL_PRIMARY);
    const icu::UniqueCollator secondary = AtStrength(collator, UCOL_SECONDARY);
    if (!primary || !secondary)
        return std::nullopt;
    const auto collate = [](const icu::UniqueCollator& at, char x, char y) {
        return icu::CollateUtf8(at.get(), Text(x), Text(y));
    };

    // The characters with weights, "0" standing for every number. A character that is ignored
    // at the primary level but not at the tertiary one would need weights of its own there.
    std::vector<char> weighted;
    for (int c = 0; c < 0x80; ++c) {
        const char ch = static_cast<char>(c);
        if (IsDigit(ch) && ch != '0')
            continue;
        if (icu::CollateUtf8(collator, Text(ch), {}) == 0)
            continue;
        if (icu::CollateUtf8(primary.get(), Text(ch), {}) == 0)
            return std::nullopt;
        weighted.push_back(ch);
    }
    // Every number on the same side of each other character: the smallest and the largest
    // number that ICU reads as one agree.
    const std::string largest(kMaxNumberDigits, '9');
    for (char c : weighted) {
        if (c == '0')
            continue;
        const int belowZero = collate(primary, c, '0');
        if (belowZero == 0 || belowZero != icu::CollateUtf8(primary.get(), Text(c), largest))
            return std::nullopt;
    }

    AsciiCollation tables;
    std::stable_sort(weighted.begin(), weighted.end(),
                     [&](char x, char y) { return collate(primary, x, y) < 0; });
    std::uint8_t rank = 0;
    for (std::size_t k = 0; k < weighted.size(); ++k) {
        if (k == 0 || collate(primary, weighted[k - 1], weighted[k]) != 0)
            ++rank;
        tables.primary_[static_cast<unsigned char>(weighted[k])] = rank;
    }
    for (char digit = '1'; digit <= '9'; ++digit)
        tables.primary_[static_cast<unsigned char>(digit)] = tables.primary_['0'];

    // Within each primary weight, the characters must agree at the secondary level; their
    // tertiary order (letter case) is ranked.
    for (std::size_t first = 0; first < weighted.size();) {
        std::size_t last = first + 1;
        while (last < weighted.size() &&
               tables.primary_[static_cast<unsigned char>(weighted[last])] ==
                   tables.primary_[static_cast<unsigned char>(weighted[first])])
            ++last;
        std::stable_sort(weighted.begin() + static_cast<std::ptrdiff_t>(first),
                         weighted.begin() + static_cast<std::ptrdiff_t>(last), [&](char x, char y) {
                             return icu::CollateUtf8(collator, Text(x), Text(y)) < 0;
                         });
        std::uint8_t level = 0;
        for (std::size_t k = first; k < last; ++k) {
            if (collate(secondary, weighted[first], weighted[k]) != 0)
                return std::nullopt;
            if (k == first ||
                icu::CollateUtf8(collator, Text(weighted[k - 1]), Text(weighted[k])) != 0)
                ++level;
            tables.tertiary_[static_cast<unsigned char>(weighted[k])] = level;
        }
        first = last;
    }
    if (!tables.Agrees(collator))
        return std::nullopt;
    tables.keys_ = true;
    for (int c = 0; c < 0x80; ++c)
        if (!IsDigit(static_cast<char>(c)) && tables.primary_[c] == tables.primary_['0'])
            tables.keys_ = false;
    return tables;
}

bool AsciiCollation::Agrees(const UCollator* collator) const {
    // Every ASCII character alone, between letters of either case, before and after digits,
    // and doubled; numbers at the edges of what ICU reads as one.
    std::vector<std::string> probes;
    for (int c = 0; c < 0x80; ++c) {
        const std::string ch = Text(static_cast<char>(c));
        for (std::string probe :
             {ch, "a" + ch + "B", "A" + ch + "b", ch + "7", "x9" + ch, ch + ch + "Z"})
            probes.push_back(std::move(probe));
    }
    for (const char* number : {"0", "00", "007", "7", "10", "a10", "a9", "a09", "a 9", "a-9"})
        probes.emplace_back(number);
    probes.push_back(std::string(kMaxNumberDigits, '9'));
    probes.push_back(std::string(kMaxNumberDigits, '9') + "1");
    probes.push_back("1" + std::string(kMaxNumberDigits, '0'));
    probes.push_back(std::string(kMaxNumberDigits + 3, '0') + "1");

    const auto order = [&](const std::string& x, const std::string& y) {
        return icu::CollateUtf8(collator, x, y);
    };
    std::sort(probes.begin(), probes.end(), [&](const std::string& x, const std::string& y) {
        const int byCollator = order(x, y);
        return byCollator != 0 ? byCollator < 0 : x < y;
    });
    // Both are total preorders: agreeing on neighbours in the collator's order, they agree on
    // every pair.
    for (std::size_t k = 1; k < probes.size(); ++k) {
        const std::optional<int> tables = Compare(probes[k - 1], probes[k]);
        if (!tables || *tables != order(probes[k - 1], probes[k]))
            return false;
    }
    return true;
}

} // namespace ravelmark
