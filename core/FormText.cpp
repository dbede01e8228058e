#include "FormText.h"

#include <cstring>

namespace ravelmark {

std::size_t NextCodePoint(std::string_view bytes, std::size_t at, char32_t& codePoint) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // The well-formed sequences (Unicode, table 3-7): how many bytes follow the lead, and the
    // range of the first of them (the others are all 80-BF).
    std::size_t follow = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        value = lead & 0x0Fu;
        if (lead == 0xE0)
            low = 0xA0; // no overlong form
        else if (lead == 0xED)
            high = 0x9F; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        value = lead & 0x07u;
        if (lead == 0xF0)
            low = 0x90; // no overlong form
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        codePoint = kReplacementCharacter; // 80-C1, F5-FF never start a sequence
        return 1;
    }
    std::size_t length = 1;
    for (; length <= follow; ++length) {
        if (at + length >= bytes.size()) {
            codePoint = kReplacementCharacter;
            return length;
        }
        const unsigned char next = byte(at + length);
        if (next < low || next > high) {
            codePoint = kReplacementCharacter;
            return length; // the maximal subpart ends before this byte
        }
        value = (value << 6) | (next & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    codePoint = value;
    return length;
}

void AppendCodePoint(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

bool IsControl(char32_t c) noexcept {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Appends the valid UTF-8 of `bytes`; with `controls`, control characters as "?".
void AppendChecked(std::string& out, std::string_view bytes, bool controls) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Runs of printable ASCII, the most of most names, go over at once.
        std::size_t run = at;
        while (run < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[run]);
            if (b >= 0x7F || (controls && b < 0x20))
                break;
            ++run;
        }
        out.append(bytes.substr(at, run - at));
        at = run;
        if (at == bytes.size())
            break;
        char32_t c = 0;
        const std::size_t length = NextCodePoint(bytes, at, c);
        if (controls && IsControl(c))
            out.push_back('?');
        else if (c == kReplacementCharacter)
            out.append(kReplacementUtf8); // also a U+FFFD that was in the name: the same bytes
        else
            out.append(bytes.substr(at, length));
        at += length;
    }
}

} // namespace

namespace {

// Hands `bytes` on as valid UTF-8, in pieces: runs that are well formed as they stand, and
// U+FFFD for each ill-formed part between them.
template <typename Emit> void ValidPieces(std::string_view bytes, Emit&& emit) {
    std::size_t run = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Eight ASCII bytes at a time: most names are ASCII throughout.
        std::uint64_t word = 0;
        if (at + sizeof word <= bytes.size()) {
            std::memcpy(&word, bytes.data() + at, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                at += sizeof word;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = NextCodePoint(bytes, at, c);
        if (c == kReplacementCharacter) { // also one in the name: the same bytes again
            emit(bytes.substr(run, at - run));
            emit(kReplacementUtf8);
            run = at + length;
        }
        at += length;
    }
    emit(bytes.substr(run));
}

} // namespace

std::size_t ValidUtf8Size(std::string_view text) noexcept {
    std::size_t size = 0;
    ValidPieces(text, [&](std::string_view piece) { size += piece.size(); });
    return size;
}

char* CopyValidUtf8(std::string_view text, char* out) noexcept {
    ValidPieces(text, [&](std::string_view piece) {
        if (!piece.empty())
            std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    });
    return out;
}

void AppendUtf8(std::string& out, std::string_view bytes) {
    AppendChecked(out, bytes, false);
}

void AppendShownText(std::string& out, std::string_view text) {
    AppendChecked(out, text, true);
}

void AppendHtmlText(std::string& out, std::string_view text) {
    std::string shown;
    AppendShownText(shown, text);
    for (const char c : shown) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '\'':
            out.append("&#39;");
            break;
        default:
            out.push_back(c);
        }
    }
}

void AppendDecimal(std::string& out, std::uint64_t value) {
    char digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        out.push_back(digits[--count]);
}

namespace {

// Appends `value` (not negative) with at least `width` digits.
void AppendPadded(std::string& out, std::uint64_t value, std::size_t width) {
    std::string digits;
    AppendDecimal(digits, value);
    if (digits.size() < width)
        out.append(width - digits.size(), '0');
    out.append(digits);
}

// The proleptic Gregorian date of a day counted from 1970-01-01 (H. Hinnant's civil_from_days).
// Exact for every day a 64-bit count of seconds reaches.
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468; // from 0000-03-01
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097); // 0-146096
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365; // 0-399
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153; // 0: March ... 11: February
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// The local date and time of `seconds` at `offsetMinutes` east of UTC, "YYYY-MM-DD", `between`,
// "HH:MM:SS"; the offset itself is the caller's.
void AppendLocalTime(std::string& out, std::int64_t seconds, std::int32_t offsetMinutes,
                     char between) {
    constexpr std::int64_t kDay = 86400;
    // Days and seconds of the day, each step within 64 bits whatever `seconds` is.
    std::int64_t days = seconds / kDay;
    std::int64_t second = seconds % kDay;
    if (second < 0) {
        second += kDay;
        --days;
    }
    second += static_cast<std::int64_t>(offsetMinutes) * 60;
    std::int64_t carry = second / kDay;
    second %= kDay;
    if (second < 0) {
        second += kDay;
        --carry;
    }
    days += carry;

    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    if (year < 0) {
        out.push_back('-');
        AppendPadded(out, static_cast<std::uint64_t>(-(year + 1)) + 1, 4);
    } else {
        if (year > 9999)
            out.push_back('+');
        AppendPadded(out, static_cast<std::uint64_t>(year), 4);
    }
    out.push_back('-');
    AppendPadded(out, month, 2);
    out.push_back('-');
    AppendPadded(out, day, 2);
    out.push_back(between);
    AppendPadded(out, static_cast<std::uint64_t>(second / 3600), 2);
    out.push_back(':');
    AppendPadded(out, static_cast<std::uint64_t>(second / 60 % 60), 2);
    out.push_back(':');
    AppendPadded(out, static_cast<std::uint64_t>(second % 60), 2);
}

} // namespace

void AppendIso8601(std::string& out, std::int64_t seconds, std::int32_t utcOffset) {
    const std::int32_t offsetMinutes = utcOffset / 60; // toward zero
    AppendLocalTime(out, seconds, offsetMinutes, 'T');
    out.push_back(offsetMinutes < 0 ? '-' : '+');
    const std::uint32_t minutes = offsetMinutes < 0 ? static_cast<std::uint32_t>(-offsetMinutes)
                                                    : static_cast<std::uint32_t>(offsetMinutes);
    AppendPadded(out, minutes / 60, 2);
    out.push_back(':');
    AppendPadded(out, minutes % 60, 2);
}

void AppendSpreadsheetTime(std::string& out, std::int64_t seconds, std::int32_t utcOffset) {
    AppendLocalTime(out, seconds, utcOffset / 60, ' ');
}

std::string_view KindText(const ListedNode& node) noexcept {
    if (node.folder)
        return "folder";
    if (!DetailsKnown(node))
        return "file";
    switch (node.details->kind) {
    case ItemKind::kFolder:
    case ItemKind::kFile:
        break;
    case ItemKind::kLink:
        return "link";
    case ItemKind::kFifo:
        return "fifo";
    case ItemKind::kSocket:
        return "socket";
    case ItemKind::kCharDevice:
        return "character device";
    case ItemKind::kBlockDevice:
        return "block device";
    }
    return "file";
}

} // namespace ravelmark
