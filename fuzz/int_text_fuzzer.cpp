// The depth box's conversion against a second reading of the same rules, written from the rules
// rather than from the conversion: std::from_chars on the digits, the limits checked after.

#include "Exceptions.h"
#include "IntegerText.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool AllDigits(std::string_view s, bool hex) {
    for (char c : s) {
        const bool digit = (c >= '0' && c <= '9') ||
                           (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit)
            return false;
    }
    return !s.empty();
}

// Leading zeros dropped, so that from_chars sees the significant digits only.
std::string_view Significant(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

std::optional<std::int32_t> Expected(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    std::string_view hex;
    if (text.starts_with("0x") || text.starts_with("0X"))
        hex = text.substr(2);
    else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        hex = text.substr(1);
    else {
        bool negative = false;
        if (text.starts_with('+') || text.starts_with('-')) {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        if (!AllDigits(text, false))
            return std::nullopt;
        const std::string_view digits = Significant(text);
        std::int64_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        if (negative)
            value = -value;
        if (value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    if (!AllDigits(hex, true))
        return std::nullopt;
    const std::string_view digits = Significant(hex);
    if (digits.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> got = ravelmark::TryStrToInt(text);
    if (got != Expected(text))
        std::abort();

    // The raising form agrees, and names the text in its message.
    try {
        const std::int32_t value = ravelmark::StrToInt(text);
        if (!got || value != *got)
            std::abort();
    } catch (const ravelmark::EConvertError& e) {
        if (got || e.Message() != "'" + text + "' is not a valid integer value")
            std::abort();
    }

    // A number read back from its own decimal text is the same number.
    if (got && ravelmark::TryStrToInt(std::to_string(*got)) != got)
        std::abort();
    return 0;
}
