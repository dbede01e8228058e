#pragma once

// The order of names as the desktop's file managers sort them: ICU's collation in a locale,
// with runs of digits compared as numbers ("file2" before "file10"), letter case and accents
// as differences below the letters themselves ("apfel", "Apfel", "Äpfel", "Birne"), and the
// bytes as the last tie-break, so that only identical names compare equal and a listing comes
// out the same every time for the same locale.
//
// A name that is not well-formed UTF-8 is collated as the text it gives when each ill-formed
// sequence reads as U+FFFD, the replacement character, which the root collation puts after
// every other character; then by its bytes, as any name. "bad\xff" thus lists among the names
// beginning with "bad", after "badz" and before "bae". Every name has one collation text, so the
// order stays total and transitive over any bytes.
//
// ASCII names are compared by tables read from the collator (AsciiCollation), which give
// exactly ICU's order where the locale allows it and are left unused where it does not.

#include "AsciiCollation.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct UCollator;

namespace ravelmark {

class NameCollator {
public:
    // An ICU locale id such as "sv_SE"; "root" (or any id that ICU has no collation for)
    // gives the root collation, which English and most languages use.
    explicit NameCollator(std::string locale);
    ~NameCollator();
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;
    NameCollator(NameCollator&&) = delete;
    NameCollator& operator=(NameCollator&&) = delete;

    // Negative, zero or positive; zero only for the same bytes. Safe to call from several
    // threads at once: each thread compares with its own copy of the collator.
    [[nodiscard]] int Compare(std::string_view a, std::string_view b) const noexcept;

    // The two ways Compare() decides before the bytes, each -1, 0 or 1: the ASCII tables (nothing
    // when the locale has none or when other bytes take part), and ICU itself.
    [[nodiscard]] std::optional<int> AsciiOrder(std::string_view a,
                                                std::string_view b) const noexcept;
    [[nodiscard]] int IcuOrder(std::string_view a, std::string_view b) const noexcept;

    // A key of the name for sorting many names (AsciiCollation::AppendPrimaryKey): names whose
    // keys differ compare as their keys do, names with equal keys are left to Compare(). False
    // when the name or the locale has none.
    [[nodiscard]] bool AppendPrimaryKey(std::string_view name, std::string& out) const {
        return ascii_ && ascii_->AppendPrimaryKey(name, out);
    }

    [[nodiscard]] bool HasAsciiTables() const noexcept { return ascii_.has_value(); }
    [[nodiscard]] const std::string& Locale() const noexcept { return locale_; }

private:
    struct CloseCollator {
        void operator()(UCollator* collator) const noexcept;
    };

    std::string locale_;
    std::uint64_t serial_; // names this collator's copies in each thread's cache
    // The collator opened for the locale, copied for each thread under the lock (and compared
    // with under the lock only when no copy can be made). Empty when ICU could not open even the
    // root collation; names then compare by their bytes alone.
    std::unique_ptr<UCollator, CloseCollator> collator_;
    mutable std::mutex cloning_;
    std::optional<AsciiCollation> ascii_;
};

// The ICU locale id of the collation locale that the environment names: LC_ALL, else
// LC_COLLATE, else LANG, the first that is set and not empty. The encoding and modifier
// ("sv_SE.UTF-8", "de_DE@euro") are left out; C, POSIX, nothing at all or a name that is no
// locale id give "root".
[[nodiscard]] std::string CollationLocale(std::string_view lcAll, std::string_view lcCollate,
                                          std::string_view lang);
[[nodiscard]] std::string CollationLocaleFromEnvironment();

} // namespace ravelmark
