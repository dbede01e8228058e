/*
 * Turns text into a signed 32-bit number in one left-to-right scan that gives up at the first
 * unfit character; the throwing variant only wraps the optional one.
 */
#include "IntegerText.h"

#include "Exceptions.h"

namespace ravelmark {

int HexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> TryStrToInt(std::string_view text) noexcept {
    std::size_t i = 0;
    // Only spaces are skipped: a tab stays in `rest` and is refused as a non-digit.
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::string_view rest = text.substr(i);

    // Hexadecimal: no sign, at least one digit, the value within 32 bits.
    std::size_t hexStart = 0;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
        hexStart = 1;
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        hexStart = 2;
    if (hexStart != 0) {
        if (rest.size() == hexStart)
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t k = hexStart; k < rest.size(); ++k) {
            const int digit = HexDigitValue(rest[k]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            // Tested after each digit, so `value` is below 2^32 before the next multiplication and
            // cannot wrap, however long the text.
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // The top bit becomes the sign: "$7FFFFFFF" gives 2147483647, "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    std::size_t k = 0;
    bool negative = false;
    if (k < rest.size() && (rest[k] == '+' || rest[k] == '-')) {
        negative = rest[k] == '-';
        ++k;
    }
    // Catches empty text, blanks alone and a lone sign, which would otherwise read as 0.
    if (k == rest.size())
        return std::nullopt;
    // Magnitudes up to 2^31 fit for a negative number, 2^31 - 1 for a positive one.
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t value = 0;
    for (; k < rest.size(); ++k) {
        const char c = rest[k];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit)
            return std::nullopt;
    }
    // Negated in 64 bits because "-2147483648" arrives here as 2147483648, which has no positive
    // 32-bit form.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(const std::string& text) {
    if (auto value = TryStrToInt(text))
        return *value;
    // Quotes the text as given, leading blanks included.
    throw EConvertError("'" + text + "' is not a valid integer value");
}

} // namespace ravelmark
