#include "WebPageData.h"

#include "FormText.h"

#include <cstdint>

namespace ravelmark {

void AppendPageText(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto escape = [&out](std::uint32_t unit) {
        out.append("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            out.push_back(kHex[(unit >> shift) & 0xF]);
    };
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t point = 0;
        const std::size_t length = NextCodePoint(bytes, at, point);
        if (point >= 0x80) {
            // An ill-formed part comes as U+FFFD; a point past the first plane as its surrogates.
            if (point >= 0x10000) {
                escape(0xD800 + ((point - 0x10000) >> 10));
                escape(0xDC00 + ((point - 0x10000) & 0x3FF));
            } else {
                escape(point);
            }
        } else {
            // Control characters are lost to "?", while "<", ">" and "&" stay readable to the
            // script as escapes, so a name holding "</script>" cannot end the element around it.
            const char c = bytes[at];
            if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F)
                out.push_back('?');
            else if (c == '"' || c == '\\')
                out.append({'\\', c});
            else if (c == '<' || c == '>' || c == '&')
                escape(static_cast<std::uint8_t>(c));
            else
                out.push_back(c);
        }
        at += length;
    }
}

void AppendPageTextString(std::string& out, std::string_view bytes) {
    out.push_back('"');
    AppendPageText(out, bytes);
    out.push_back('"');
}

} // namespace ravelmark
