#include "NaturalCompare.h"

#include <algorithm>
#include <cstddef>

namespace ravelmark {

namespace {

// A byte that does not begin a valid UTF-8 sequence stands for itself past the last code point.
constexpr char32_t kStrayByteBase = 0x110000;

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

bool IsContinuation(unsigned char b) noexcept {
    return (b & 0xC0) == 0x80;
}

// Decodes the code point at s[i] and advances i past it. Overlong forms, surrogates and
// truncated sequences are not text: their first byte is taken alone as a stray byte.
char32_t Decode(std::string_view s, std::size_t& i) noexcept {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    }
    if (length != 0 && i + length <= s.size()) {
        std::size_t k = 1;
        for (; k < length; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (!IsContinuation(b))
                break;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (k == length && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            i += length;
            return cp;
        }
    }
    ++i;
    return kStrayByteBase + lead;
}

// Simple lower-case mapping for the scripts whose names a European desktop meets most.
char32_t Fold(char32_t c) noexcept {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) // Latin-1 letters, not the multiplication sign
        return c + 0x20;
    if (c < 0x100)
        return c;
    if (c <= 0x17F) { // Latin Extended-A: pairs, upper case first, shifted at three places
        if (c == 0x130)
            return 'i';
        if (c == 0x178)
            return 0xFF;
        if ((c <= 0x137 || (c >= 0x14A && c <= 0x177)) && c % 2 == 0)
            return c + 1;
        if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1)
            return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) // Greek capitals
        return c + 0x20;
    if (c == 0x3C2) // final sigma
        return 0x3C3;
    if (c >= 0x400 && c <= 0x40F) // Cyrillic capitals with marks
        return c + 0x50;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) &&
        c % 2 == 0)
        return c + 1;
    if (((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) && c % 2 == 0)
        return c + 1;               // Latin Extended Additional (Vietnamese and others)
    if (c >= 0xFF21 && c <= 0xFF3A) // full-width Latin capitals
        return c + 0x20;
    return c;
}

// Compares the digit runs at a[i] and b[j] by value, advancing both past their runs. Leading
// zeros do not count; the byte tie-break orders "07" against "7".
int CompareDigitRuns(std::string_view a, std::size_t& i, std::string_view b,
                     std::size_t& j) noexcept {
    while (i < a.size() && a[i] == '0' && i + 1 < a.size() && IsDigit(a[i + 1]))
        ++i;
    while (j < b.size() && b[j] == '0' && j + 1 < b.size() && IsDigit(b[j + 1]))
        ++j;
    const std::size_t startA = i;
    const std::size_t startB = j;
    while (i < a.size() && IsDigit(a[i]))
        ++i;
    while (j < b.size() && IsDigit(b[j]))
        ++j;
    const std::size_t lengthA = i - startA;
    const std::size_t lengthB = j - startB;
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    const int digits = a.substr(startA, lengthA).compare(b.substr(startB, lengthB));
    return digits < 0 ? -1 : (digits > 0 ? 1 : 0);
}

} // namespace

int NaturalCompare(std::string_view a, std::string_view b) noexcept {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Most names are ASCII: compare those bytes folded in place, without decoding.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        if (x < 0x80 && y < 0x80 && !(IsDigit(a[i]) && IsDigit(b[j]))) {
            const unsigned char fx = (x >= 'A' && x <= 'Z') ? x + 0x20 : x;
            const unsigned char fy = (y >= 'A' && y <= 'Z') ? y + 0x20 : y;
            if (fx != fy)
                return fx < fy ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            if (const int order = CompareDigitRuns(a, i, b, j); order != 0)
                return order;
            continue;
        }
        // A digit met by a non-digit compares as its character: digit runs thus sit together
        // between "/" and ":", which keeps the order transitive.
        const char32_t ca = Fold(Decode(a, i));
        const char32_t cb = Fold(Decode(b, j));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

} // namespace ravelmark
