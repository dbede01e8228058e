#include "NameCollator.h"

#include "IcuCollator.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace ravelmark {

namespace {

std::atomic<std::uint64_t> nextSerial{1};

int Sign(int value) noexcept {
    return (value > 0) - (value < 0);
}

// What decides how ICU is asked about a name.
struct TextKind {
    bool wellFormed = true;   // UTF-8 without an ill-formed sequence
    bool otherDigits = false; // holds a decimal digit outside ASCII
};

TextKind Inspect(std::string_view s) noexcept {
    TextKind kind;
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            kind.wellFormed = false;
        else if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER)
            kind.otherDigits = true;
    }
    return kind;
}

// The text that ICU collates for a name: each ill-formed sequence becomes one U+FFFD. Never
// more UTF-16 units than the name has bytes.
std::u16string Utf16WithReplacementCharacters(std::string_view s) {
    std::u16string text(s.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &length, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    text.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return text;
}

std::string SortKey(const UCollator* collator, const std::u16string& text) {
    const auto length = static_cast<int32_t>(text.size());
    std::string key(4 * text.size() + 16, '\0');
    int32_t size =
        ucol_getSortKey(collator, text.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                        static_cast<int32_t>(key.size()));
    if (size > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(size));
        size = ucol_getSortKey(collator, text.data(), length,
                               reinterpret_cast<uint8_t*>(key.data()), size);
    }
    key.resize(static_cast<std::size_t>(size));
    return key;
}

int Collate(const UCollator* collator, std::string_view a, std::string_view b) {
    const TextKind kindA = Inspect(a);
    const TextKind kindB = Inspect(b);
    if (kindA.otherDigits || kindB.otherDigits) {
        // ICU's comparison first passes over the bytes that both names begin with and then,
        // in a tailored collation, does not step back into a run of digits that goes on with
        // a digit outside ASCII: "1٣" (the number 13) compared with "1Y" becomes "٣" against
        // "Y". Sort keys are built from the whole text; they order such names as the numbers
        // that they hold, in agreement with every other comparison.
        const std::string keyA = SortKey(collator, Utf16WithReplacementCharacters(a));
        const std::string keyB = SortKey(collator, Utf16WithReplacementCharacters(b));
        return Sign(keyA.compare(keyB));
    }
    if (kindA.wellFormed && kindB.wellFormed)
        return icu::CollateUtf8(collator, a, b);
    const std::u16string textA = Utf16WithReplacementCharacters(a);
    const std::u16string textB = Utf16WithReplacementCharacters(b);
    return static_cast<int>(ucol_strcoll(collator, textA.data(), static_cast<int32_t>(textA.size()),
                                         textB.data(), static_cast<int32_t>(textB.size())));
}

// The collators this thread copied, by the serial number of the NameCollator each came from. A
// process holds one NameCollator; tests hold a few, hence a small cache that drops the oldest.
class ThreadCollators {
public:
    [[nodiscard]] UCollator* Find(std::uint64_t serial) const noexcept {
        for (const Entry& entry : entries_)
            if (entry.serial == serial)
                return entry.collator.get();
        return nullptr;
    }

    UCollator* Add(std::uint64_t serial, icu::UniqueCollator collator) noexcept {
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        entry.serial = serial;
        entry.collator = std::move(collator);
        return entry.collator.get();
    }

private:
    struct Entry {
        std::uint64_t serial = 0;
        icu::UniqueCollator collator;
    };
    std::array<Entry, 4> entries_;
    std::size_t next_ = 0;
};

thread_local ThreadCollators threadCollators;

} // namespace

void NameCollator::CloseCollator::operator()(UCollator* collator) const noexcept {
    ucol_close(collator);
}

NameCollator::NameCollator(std::string locale)
    : locale_(std::move(locale)), serial_(nextSerial.fetch_add(1)) {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(ucol_open(locale_.c_str(), &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator_.reset(ucol_open("root", &status));
    }
    if (U_SUCCESS(status))
        ucol_setAttribute(collator_.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status)) {
        collator_.reset();
        return;
    }
    ascii_ = AsciiCollation::Derive(collator_.get());
}

NameCollator::~NameCollator() = default;

std::optional<int> NameCollator::AsciiOrder(std::string_view a, std::string_view b) const noexcept {
    if (!ascii_)
        return std::nullopt;
    return ascii_->Compare(a, b);
}

int NameCollator::IcuOrder(std::string_view a, std::string_view b) const noexcept {
    if (!collator_)
        return 0;
    UCollator* collator = threadCollators.Find(serial_);
    if (collator == nullptr) {
        // A UCollator serves one thread at a time: this thread gets a copy of its own, made
        // under the lock as the copies of other threads may be made meanwhile.
        std::lock_guard lock(cloning_);
        icu::UniqueCollator copy = icu::Clone(collator_.get());
        if (!copy) // out of memory: compare with the original, still under the lock
            return Collate(collator_.get(), a, b);
        collator = threadCollators.Add(serial_, std::move(copy));
    }
    return Collate(collator, a, b);
}

int NameCollator::Compare(std::string_view a, std::string_view b) const noexcept {
    const std::optional<int> ascii = AsciiOrder(a, b);
    if (const int order = ascii ? *ascii : IcuOrder(a, b); order != 0)
        return order;
    return Sign(a.compare(b));
}

std::string CollationLocale(std::string_view lcAll, std::string_view lcCollate,
                            std::string_view lang) {
    std::string_view name = !lcAll.empty() ? lcAll : !lcCollate.empty() ? lcCollate : lang;
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return "root";
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed)
            return "root";
    }
    return std::string(name);
}

std::string CollationLocaleFromEnvironment() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string_view(value != nullptr ? value : "");
    };
    return CollationLocale(variable("LC_ALL"), variable("LC_COLLATE"), variable("LANG"));
}

} // namespace ravelmark
