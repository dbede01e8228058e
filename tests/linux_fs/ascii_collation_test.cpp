// The ASCII tables that stand in for ICU on ASCII names, checked against ICU itself on random
// names in every locale that ICU has a collation for.

#include "NameCollator.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <array>
#include <cctype>
#include <optional>
#include <random>
#include <algorithm>
#include <string>

using namespace ravelmark;

namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// The tables either decide as ICU does or leave the decision to ICU: on random ASCII names,
// on names changed a little (so that most pairs agree far into the names, into numbers and
// case), and on names with bytes outside ASCII, where the tables decide only what the ASCII
// before those bytes settles.
class RandomNames {
public:
    explicit RandomNames(std::uint32_t seed) : random_(seed) {}

    std::string Name(bool withOtherBytes) {
        std::string name;
        const int length = Below(12);
        for (int k = 0; k < length; ++k)
            name += Piece(withOtherBytes);
        return name;
    }

    // The name with one small change: case, a character, a digit or leading zero, an
    // insertion, a deletion.
    std::string Changed(std::string name, bool withOtherBytes) {
        const std::size_t at = name.empty() ? 0 : Below(static_cast<int>(name.size()));
        switch (Below(6)) {
        case 0:
            if (at < name.size() && std::isalpha(static_cast<unsigned char>(name[at])))
                name[at] ^= 0x20;
            break;
        case 1:
            if (at < name.size())
                name.replace(at, 1, Piece(withOtherBytes));
            break;
        case 2:
            name.insert(at, Below(2) == 0 ? "0" : std::to_string(Below(1000)));
            break;
        case 3:
            name.insert(at, Piece(withOtherBytes));
            break;
        case 4:
            if (at < name.size())
                name.erase(at, 1);
            break;
        default:
            name += Piece(withOtherBytes);
        }
        return name;
    }

private:
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::string Piece(bool withOtherBytes) {
        static const std::array<const char*, 12> other = {
            "\xc3\xa9", "\xcc\x88", "\xc3\xa4", "\xc3\x9f", "\xd9\xa3",     "\xc2\xb7",
            "\xc3\x98", "\xff",     "\xc3",     "\xc4\xb1", "\xef\xbf\xbd", "\xe2\x80\x8b"};
        static const std::string letters = "aAbBcChHeEiIyYoOsSzZlLtTuUdD";
        static const std::string marks = " -_.,;:!?'\"()[]{}@*/\\&#%`^+<=>|~$\t\x01\x1f\x7f";
        switch (Below(withOtherBytes ? 8 : 7)) {
        case 0:
        case 1:
        case 2:
            return std::string(1, letters[Below(static_cast<int>(letters.size()))]);
        case 3:
            return std::to_string(Below(Below(2) == 0 ? 10 : 100000));
        case 4:
            return std::string(1, marks[Below(static_cast<int>(marks.size()))]);
        case 5:
            return std::string(1, static_cast<char>(1 + Below(127))); // any ASCII but NUL
        case 6:
            return Below(4) == 0 ? std::string(300, '9')
                                 : "0" + std::string(1, static_cast<char>('0' + Below(10)));
        default:
            return other[Below(static_cast<int>(other.size()))];
        }
    }

    std::mt19937 random_;
};

struct Decided {
    int ascii = 0;      // pairs of ASCII names that the tables decided
    int otherBytes = 0; // pairs with bytes outside ASCII that the tables decided
    int keys = 0;       // pairs whose sort keys differ
};

// Compares the tables with ICU on `pairs` pairs of names, two of three ASCII.
Decided ExpectTablesAgreeWithIcu(const NameCollator& collator, int pairs, std::uint32_t seed) {
    RandomNames names(seed);
    Decided decided;
    for (int k = 0; k < pairs; ++k) {
        const bool withOtherBytes = k % 3 == 2;
        const std::string a = names.Name(withOtherBytes);
        const std::string b =
            k % 2 == 0 ? names.Name(withOtherBytes) : names.Changed(a, withOtherBytes);
        const int icu = collator.IcuOrder(a, b);
        const std::optional<int> tables = collator.AsciiOrder(a, b);
        if (collator.HasAsciiTables() && !withOtherBytes) {
            EXPECT_TRUE(tables.has_value()) << collator.Locale() << ": " << a << " / " << b;
        }
        if (tables) {
            ++(withOtherBytes ? decided.otherBytes : decided.ascii);
            EXPECT_EQ(*tables, icu) << collator.Locale() << ": " << a << " / " << b;
        }
        const int bytes = Sign(a.compare(b));
        EXPECT_EQ(Sign(collator.Compare(a, b)), icu != 0 ? icu : bytes)
            << collator.Locale() << ": " << a << " / " << b;
        // Sort keys: where both names have one, keys that differ order the names as ICU does.
        std::string keyA, keyB;
        const bool keyed = collator.AppendPrimaryKey(a, keyA) && collator.AppendPrimaryKey(b, keyB);
        const auto isAscii = [](const std::string& name) {
            return std::all_of(name.begin(), name.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        };
        EXPECT_EQ(keyed, collator.HasAsciiTables() && isAscii(a) && isAscii(b))
            << collator.Locale() << ": " << a << " / " << b;
        if (keyed && keyA != keyB) {
            ++decided.keys;
            EXPECT_EQ(keyA < keyB ? -1 : 1, icu) << collator.Locale() << ": " << a << " / " << b;
        }
        if (::testing::Test::HasFailure())
            break;
    }
    return decided;
}

TEST(AsciiTablesTest, AgreeWithIcuOnRandomNames) {
    const struct {
        const char* locale;
        bool tables;
    } cases[] = {
        {"root", true},
        {"en_US", true},
        {"sv_SE", true},
        {"de_DE", true},
        {"fr_CA", true},
        {"tr_TR", true},
        {"th_TH", true},
        {"mt_MT", true},
        {"el_GR", true},
        {"ja_JP", true},
        {"pl_PL", true},
        // Contractions of ASCII letters ("ch", "aa", "cs"), or "y" told apart from "i" at
        // the accent level: ICU decides every pair.
        {"cs_CZ", false},
        {"da_DK", false},
        {"hu_HU", false},
        {"lt_LT", false},
    };
    for (const auto& c : cases) {
        const NameCollator collator(c.locale);
        EXPECT_EQ(collator.HasAsciiTables(), c.tables) << c.locale;
        const Decided decided = ExpectTablesAgreeWithIcu(collator, 30000, 7);
        // Where there are tables, every ASCII pair is theirs, and some of the others.
        EXPECT_EQ(decided.ascii, c.tables ? 20000 : 0) << c.locale;
        EXPECT_EQ(decided.otherBytes > 0, c.tables) << c.locale;
        // Most ASCII pairs differ at the primary level already.
        EXPECT_EQ(decided.keys > decided.ascii / 2, c.tables) << c.locale;
    }
}

// Whether ICU's collator for `locale` joins two ASCII characters into one element or expands
// one, read from all its contractions and expansions.
bool IcuJoinsOrExpandsAscii(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale, &status);
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, expansions, true, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << locale;
    bool found = false;
    for (UChar32 c = 0; c < 0x80; ++c)
        found = found || uset_contains(expansions, c);
    for (int32_t k = 0; k < uset_getItemCount(contractions); ++k) {
        std::array<UChar, 256> text{};
        UChar32 first = 0;
        UChar32 last = 0;
        const int32_t length = uset_getItem(contractions, k, &first, &last, text.data(),
                                            static_cast<int32_t>(text.size()), &status);
        found = found || (length >= 2 && text[0] < 0x80 && text[1] < 0x80);
    }
    uset_close(contractions);
    uset_close(expansions);
    ucol_close(collator);
    return found;
}

// Every locale ICU has a collation for: tables only where no contraction joins ASCII
// characters (the tables look at a tailoring's own additions only and take the root
// collation's data to join none: checked here with "root" among the locales), and where
// there are tables, they agree with ICU.
TEST(AsciiTablesTest, EveryLocaleOfIcuHasExactTablesOrNone) {
    EXPECT_FALSE(IcuJoinsOrExpandsAscii("root"));
    int withTables = 0;
    for (int32_t k = 0; k < ucol_countAvailable(); ++k) {
        const char* locale = ucol_getAvailable(k);
        const NameCollator collator(locale);
        if (IcuJoinsOrExpandsAscii(locale)) {
            EXPECT_FALSE(collator.HasAsciiTables()) << locale;
        }
        withTables += collator.HasAsciiTables() ? 1 : 0;
        ExpectTablesAgreeWithIcu(collator, 1500, static_cast<std::uint32_t>(k));
    }
    EXPECT_GT(withTables, ucol_countAvailable() / 2);
}

} // namespace
