#include "WebPageData.h"

#include <cstdint>

namespace ravelmark {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `bytes` (1 to 4), or, for an
// ill-formed one, minus the length of its maximal ill-formed part: the longest start that could
// still have become a well-formed sequence (at least one byte). The bounds on the second byte
// leave out overlong forms, surrogates and code points past U+10FFFF.
int SequenceAt(std::string_view bytes) noexcept {
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    if (lead < 0x80)
        return 1;
    int length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    int seen = 1;
    for (; seen < length; ++seen) {
        if (static_cast<std::size_t>(seen) >= bytes.size())
            return -seen;
        const auto next = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(seen)]);
        if (next < low || next > high)
            return -seen;
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

} // namespace

void AppendPageText(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto escape = [&out](std::uint32_t unit) {
        out.append("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            out.push_back(kHex[(unit >> shift) & 0xF]);
    };
    std::size_t at = 0;
    while (at < bytes.size()) {
        const int sequence = SequenceAt(bytes.substr(at));
        if (sequence < 0) {
            escape(0xFFFD);
            at += static_cast<std::size_t>(-sequence);
        } else if (sequence > 1) {
            // The lead byte's low bits, then six from each continuation byte.
            std::uint32_t point = static_cast<std::uint8_t>(bytes[at]) & (0x7Fu >> sequence);
            for (int k = 1; k < sequence; ++k)
                point = (point << 6) | (static_cast<std::uint8_t>(bytes[at + k]) & 0x3Fu);
            if (point >= 0x10000) {
                escape(0xD800 + ((point - 0x10000) >> 10));
                escape(0xDC00 + ((point - 0x10000) & 0x3FF));
            } else {
                escape(point);
            }
            at += static_cast<std::size_t>(sequence);
        } else {
            const char c = bytes[at++];
            if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F)
                out.push_back('?');
            else if (c == '"' || c == '\\')
                out.append({'\\', c});
            else if (c == '<' || c == '>' || c == '&')
                escape(static_cast<std::uint8_t>(c));
            else
                out.push_back(c);
        }
    }
}

void AppendPageTextString(std::string& out, std::string_view bytes) {
    out.push_back('"');
    AppendPageText(out, bytes);
    out.push_back('"');
}

} // namespace ravelmark
