// The order of names against ICU itself: the ASCII tables decide as ICU does or leave the pair
// to it, the whole order is ICU's with the bytes as tie-break, total and transitive over any
// bytes, and it agrees with the order of ICU's sort keys, built here from the whole text.
//
// Input: one byte choosing the locale (its low six bits) and how the rest reads (its top two):
// as bytes, as bytes kept to ASCII (where the tables work), or each byte as one of a list of
// pieces that matter to collation (letters that tailorings join, digits, punctuation, combining
// marks, digits of other scripts, bytes that are not UTF-8). The names are separated by NUL
// bytes, which no file name holds; up to three are compared.

#include "NameCollator.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using ravelmark::NameCollator;

// Root and the languages whose tailorings reach ASCII: Swedish and German (tables), Danish and
// Czech (contractions: no tables), Turkish (its own "i"), Thai (punctuation ignored), Maltese
// (upper case first), Canadian French (accents from the end), Lithuanian ("y" by "i").
constexpr std::array<const char*, 10> kLocales = {"root",  "sv_SE", "de_DE", "da_DK", "cs_CZ",
                                                  "tr_TR", "th_TH", "mt_MT", "fr_CA", "lt_LT"};

// Pieces that matter to collation, for the third form of input; a byte picks one, or (0) the NUL
// that separates names.
constexpr std::string_view kPieces[] = {
    // Letters that tailorings join or set apart, digits, punctuation, ignored controls.
    "a", "A", "b", "B", "c", "C", "h", "H", "o", "O", "z", "Z", "i", "I", "y", "Y", "l", "L", "0",
    "1", "2", "9", "00", " ", "-", ".", "_", "~", "\t", "\x01",
    // Accented letters, combining marks, a digit of another script, the middle dot, dotless
    // and dotted i, bytes that are not UTF-8, noncharacters and invisible characters.
    "\xc3\xa9", "\xcc\x88", "\xcc\x8a", "\xd9\xa3", "\xc2\xb7", "\xc3\xa4", "\xc3\xb6", "\xc3\xb8",
    "\xc3\xa5", "\xc3\x9f", "\xc4\xb1", "\xc4\xb0", "\xff", "\xc3", "\xef\xbf\xbd", "\xef\xb7\x91",
    "\xe2\x80\x8b"};

const NameCollator& Collator(std::size_t index) {
    static const auto collators = [] {
        std::array<std::unique_ptr<NameCollator>, kLocales.size()> made;
        for (std::size_t k = 0; k < kLocales.size(); ++k)
            made[k] = std::make_unique<NameCollator>(kLocales[k]);
        return made;
    }();
    return *collators[index];
}

// ICU's collator for the same locale, opened here so that the sort keys do not go through
// NameCollator. The fuzzer runs on one thread.
UCollator* Reference(const NameCollator& collator) {
    static std::array<UCollator*, kLocales.size()> opened{};
    std::size_t k = 0;
    while (kLocales[k] != collator.Locale())
        ++k;
    if (opened[k] == nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        opened[k] = ucol_open(kLocales[k], &status);
        ucol_setAttribute(opened[k], UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        if (U_FAILURE(status))
            std::abort();
    }
    return opened[k];
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// The order of ICU's sort keys, which are built from the whole text; ill-formed sequences read
// as U+FFFD.
int SortKeyOrder(const UCollator* collator, std::string_view a, std::string_view b) {
    std::array<std::string, 2> keys;
    for (int k = 0; k < 2; ++k) {
        const std::string_view name = k == 0 ? a : b;
        std::u16string text(name.size(), u'\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &length, name.data(),
                             static_cast<int32_t>(name.size()), 0xFFFD, nullptr, &status);
        if (U_FAILURE(status))
            std::abort();
        const int32_t size = ucol_getSortKey(collator, text.data(), length, nullptr, 0);
        keys[k].resize(static_cast<std::size_t>(size));
        ucol_getSortKey(collator, text.data(), length, reinterpret_cast<uint8_t*>(keys[k].data()),
                        size);
    }
    return Sign(keys[0].compare(keys[1]));
}

void CheckPair(const NameCollator& collator, std::string_view a, std::string_view b) {
    const int icu = collator.IcuOrder(a, b);
    if (const std::optional<int> tables = collator.AsciiOrder(a, b); tables && *tables != icu)
        std::abort();
    const int order = collator.Compare(a, b);
    if (Sign(order) != (icu != 0 ? icu : Sign(a.compare(b))))
        std::abort();
    if (Sign(order) != -Sign(collator.Compare(b, a)) || (order == 0) != (a == b))
        std::abort();
    if (SortKeyOrder(Reference(collator), a, b) != icu)
        std::abort();
    // The keys a folder is sorted on: where both names have one and they differ, they order
    // the names as ICU does; only names of ASCII have them, and only where there are tables.
    std::string keyA, keyB;
    const bool keyedA = collator.AppendPrimaryKey(a, keyA);
    const bool keyedB = collator.AppendPrimaryKey(b, keyB);
    const auto ascii = [](std::string_view name) {
        for (char c : name)
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        return true;
    };
    if (keyedA != (collator.HasAsciiTables() && ascii(a)) ||
        keyedB != (collator.HasAsciiTables() && ascii(b)))
        std::abort();
    if (keyedA && keyedB && keyA != keyB && (keyA < keyB ? -1 : 1) != icu)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const NameCollator& collator = Collator((data[0] & 0x3F) % kLocales.size());
    const int form = data[0] >> 6;
    std::string input;
    for (std::size_t k = 1; k < size; ++k) {
        const std::size_t piece = data[k] % (std::size(kPieces) + 1);
        if (form == 3)
            input += piece == 0 ? std::string_view("\0", 1) : kPieces[piece - 1];
        else
            input += static_cast<char>(form == 2 ? data[k] & 0x7F : data[k]);
    }
    std::array<std::string_view, 3> names;
    std::string_view rest = input;
    for (std::string_view& name : names) {
        const std::size_t end = rest.find('\0');
        name = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j)
            CheckPair(collator, names[i], names[j]);
    // Transitive: a <= b and b <= c give a <= c, strictly if either step is strict.
    for (const auto& [x, y, z] : {std::array{0, 1, 2}, std::array{0, 2, 1}, std::array{1, 0, 2}}) {
        const int xy = Sign(collator.Compare(names[x], names[y]));
        const int yz = Sign(collator.Compare(names[y], names[z]));
        const int xz = Sign(collator.Compare(names[x], names[z]));
        if (xy == yz && xz != xy)
            std::abort();
        if (xy * yz < 0)
            continue;
        if ((xy < 0 || yz < 0) && xz >= 0)
            std::abort();
        if ((xy > 0 || yz > 0) && xz <= 0)
            std::abort();
    }
    return 0;
}
