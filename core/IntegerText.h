#pragma once

// Reading a whole number from a text the way the depth box needs it: optional leading blanks,
// an optional sign and decimal digits with nothing after them, or hexadecimal after "$", "x",
// "X", "0x" or "0X" read as a 32-bit pattern; every value outside the signed 32-bit range is
// refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravelmark {

[[nodiscard]] std::optional<std::int32_t> TryStrToInt(std::string_view text) noexcept;

// The value of a hexadecimal digit of either case, or -1 for any other character.
[[nodiscard]] int HexDigitValue(char c) noexcept;

// Raises EConvertError "'<text>' is not a valid integer value" when the text is not one.
[[nodiscard]] std::int32_t StrToInt(const std::string& text);

} // namespace ravelmark
