/*
 * Matches designators against the name table, folding only A to Z, so the result does not depend
 * on the locale.
 */
#include "RootFolder.h"

namespace ravelmark {

namespace {
constexpr char LowerAscii(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool SameTextAscii(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

std::optional<TRootFolder> RootFolderFromName(std::string_view designator) noexcept {
    // The index found becomes the enumerator's value, so kRootFolderNames must keep the order of
    // TRootFolder.
    for (std::size_t i = 0; i < kRootFolderNames.size(); ++i) {
        if (SameTextAscii(designator, kRootFolderNames[i]))
            return static_cast<TRootFolder>(i);
    }
    return std::nullopt;
}

} // namespace ravelmark
