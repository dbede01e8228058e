#pragma once

// Small helpers over ICU's C collation API, shared by the name order and its ASCII tables.

#include <unicode/ucol.h>

#include <memory>
#include <string_view>

namespace ravelmark::icu {

struct CloseCollator {
    void operator()(UCollator* collator) const noexcept { ucol_close(collator); }
};
using UniqueCollator = std::unique_ptr<UCollator, CloseCollator>;

// A copy of `collator` with its own state, for one thread or for other settings; empty on
// failure.
[[nodiscard]] inline UniqueCollator Clone(const UCollator* collator) noexcept {
    UErrorCode status = U_ZERO_ERROR;
    UniqueCollator copy(ucol_clone(collator, &status));
    if (U_FAILURE(status))
        copy.reset();
    return copy;
}

// The collator's order of two well-formed UTF-8 texts as -1, 0 or 1 (0 should ICU fail). Names
// and paths are far shorter than 2 GB, the longest text that ICU takes.
[[nodiscard]] inline int CollateUtf8(const UCollator* collator, std::string_view a,
                                     std::string_view b) noexcept {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order =
        ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &status);
    return U_SUCCESS(status) ? static_cast<int>(order) : 0;
}

} // namespace ravelmark::icu
