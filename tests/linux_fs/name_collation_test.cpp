// The order of names: ICU's collation in a locale with numbers by value and the bytes as the
// last tie-break, over any bytes, in several threads at once; and where the locale comes from.

#include "NameCollator.h"
#include "NaturalCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace ravelmark;

namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Every name of `ordered` compares below each later one, and above it the other way round.
void ExpectStrictOrder(const NameCollator& collator, const std::vector<std::string>& ordered) {
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_EQ(collator.Compare(ordered[i], ordered[i]), 0) << ordered[i];
        for (std::size_t j = i + 1; j < ordered.size(); ++j) {
            EXPECT_LT(collator.Compare(ordered[i], ordered[j]), 0)
                << collator.Locale() << ": " << ordered[i] << " < " << ordered[j];
            EXPECT_GT(collator.Compare(ordered[j], ordered[i]), 0)
                << collator.Locale() << ": " << ordered[j] << " > " << ordered[i];
        }
    }
}

TEST(NameCollatorTest, AccentsAndCaseBelowTheLettersNumbersByValueAsTheLocaleSorts) {
    const struct {
        const char* locale;
        std::vector<std::string> ordered;
    } cases[] = {
        // Accented letters file with their base letters; punctuation before digits before
        // letters; case and accents decide only between names otherwise alike.
        {"root", {"Apfel", "Äpfel", "Birne"}},
        {"root", {"Ecole", "École", "Zebra"}},
        {"root", {"_x", "~backup", "Ångström", "Apfel", "Äpfel", "Ecole", "Ørsted", "Zebra"}},
        {"root", {"a", "A", "á", "Á", "b"}},
        {"root", {"file2", "file10", "File11", "file100"}},
        {"root", {"a.txt", "a2.txt", "a10.txt", "ab.txt"}},
        {"root", {"Notes 9.txt", "Notes 10.txt", "notes 11.txt"}},
        {"root", {"α", "Α", "β"}}, // Greek letters by letter, then case
        {"root", {"а", "А", "Б"}}, // Cyrillic too
        // Swedish files Å, Ä, Ö (and Ø with Ö) after Z; É stays with E.
        {"sv_SE",
         {"Apfel", "Birne", "Ecole", "École", "Zebra", "Ångström", "Äpfel", "Öl", "Ørsted"}},
        {"sv_SE", {"a.txt", "a2.txt", "file2", "file10"}},
        {"de_DE", {"Apfel", "Äpfel", "Birne"}},
        {"de_DE", {"Mueller", "Müller", "Mullet", "Zebra"}},
        {"de_DE", {"a.txt", "a2.txt", "file2", "file10"}},
        // A digit of another script goes on with the number: "1٣" is 13. In a tailored
        // collation ICU's own comparison gets this wrong after a shared "1".
        {"root", {"1Y", "1Y1٣", "12", "1٣", "14"}},
        {"sv_SE", {"1Y", "1Y1٣", "12", "1٣", "14"}},
        {"ja_JP", {"1Y", "1Y1٣", "12", "1٣", "14"}},
    };
    for (const auto& c : cases) {
        const NameCollator collator(c.locale);
        ExpectStrictOrder(collator, c.ordered);
        std::vector<std::string> sorted = c.ordered;
        std::reverse(sorted.begin(), sorted.end());
        std::sort(sorted.begin(), sorted.end(), [&](const std::string& x, const std::string& y) {
            return collator.Compare(x, y) < 0;
        });
        EXPECT_EQ(sorted, c.ordered) << c.locale;
    }
}

// Zero only for the same bytes, antisymmetric and transitive, whatever the bytes: names that
// collate alike ("a1"/"a01", a name and its decomposed form, names with ignored control
// characters) are ordered by their bytes.
TEST(NameCollatorTest, ATotalOrderOnAnyBytes) {
    const std::vector<std::string> names = {"",
                                            "a",
                                            "A",
                                            "a1",
                                            "a01",
                                            "a001",
                                            "a10",
                                            "a2",
                                            "a-",
                                            "a:",
                                            "a\x01",
                                            "\x01"
                                            "a",
                                            "9",
                                            "09",
                                            "b",
                                            "\xff",
                                            "\xc3",
                                            "\xc3\xa4",
                                            "a\xcc\x88",
                                            "\xc3\x84",
                                            "A\xcc\x88",
                                            "\xef\xbf\xbd",
                                            "Z",
                                            "z0",
                                            "x07",
                                            "x7",
                                            "\xe2\x82",
                                            "\xed\xa0\x80",
                                            "\xc0\xaf",
                                            "\xf4\x90\x80\x80",
                                            "ch",
                                            "cz",
                                            "h",
                                            "aa",
                                            "\xc3\xa5",
                                            "y",
                                            "i",
                                            "\xc4\xb1"};
    for (const char* locale : {"root", "sv_SE", "da_DK", "cs_CZ", "th_TH", "tr_TR"}) {
        const NameCollator collator(locale);
        for (const std::string& x : names)
            for (const std::string& y : names) {
                const int order = collator.Compare(x, y);
                EXPECT_EQ(order == 0, x == y) << locale << ": " << x << " / " << y;
                EXPECT_EQ(Sign(order), -Sign(collator.Compare(y, x))) << locale;
            }
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end(), [&](const std::string& x, const std::string& y) {
            return collator.Compare(x, y) < 0;
        });
        ExpectStrictOrder(collator, sorted);
    }
}

TEST(NameCollatorTest, NamesThatAreNotUtf8SortAsTheirTextWithReplacementCharacters) {
    const NameCollator collator("root");
    // U+FFFD comes after every letter: "bad\xff" after "badz", before "bae"; a name that holds
    // U+FFFD itself collates alike and goes first by its bytes.
    ExpectStrictOrder(collator, {"bad", "badz", "bad\xef\xbf\xbd", "bad\xff", "bae"});
    // A sequence cut short or overlong is one replacement character, in the root collation
    // after "é" and "z" alike.
    ExpectStrictOrder(collator, {"caf", "café", "cafz", "caf\xc3", "caf\xc3(", "cag"});
    ExpectStrictOrder(collator, {"a/", "a\xc0\xaf", "b"});
}

TEST(CollationLocaleTest, TheFirstVariableSetNamesTheLocale) {
    const struct {
        const char* lcAll;
        const char* lcCollate;
        const char* lang;
        const char* locale;
    } cases[] = {
        {"", "", "", "root"},
        {"", "", "en_US.UTF-8", "en_US"},
        {"", "sv_SE.UTF-8", "en_US.UTF-8", "sv_SE"},
        {"de_DE.UTF-8", "sv_SE.UTF-8", "en_US.UTF-8", "de_DE"},
        {"C", "sv_SE.UTF-8", "de_DE.UTF-8", "root"},
        {"", "POSIX", "de_DE.UTF-8", "root"},
        {"", "", "C.UTF-8", "root"},
        {"", "", "de_DE@euro", "de_DE"},
        {"", "", "sr_RS.UTF-8@latin", "sr_RS"},
        {"", "", "../../etc/passwd", "root"},
        {"", "", "en US", "root"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollationLocale(c.lcAll, c.lcCollate, c.lang), c.locale)
            << c.lcAll << " / " << c.lcCollate << " / " << c.lang;
}

// The program's order takes its locale from the environment at the first comparison. Run in a
// process of its own, where nothing has compared yet.
TEST(CollationLocaleTest, TheProgramsOrderFollowsTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* lcAll;
        const char* lcCollate;
        const char* lang;
        bool oAfterZ; // "Öl" after "Zebra", as in Swedish
    } cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, "sv_SE.UTF-8", true},
        {nullptr, "sv_SE.UTF-8", "en_US.UTF-8", true},
        {"C.UTF-8", "sv_SE.UTF-8", "sv_SE.UTF-8", false},
    };
    for (const auto& c : cases) {
        const auto set = [](const char* name, const char* value) {
            if (value != nullptr)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        };
        EXPECT_EXIT(
            {
                set("LC_ALL", c.lcAll);
                set("LC_COLLATE", c.lcCollate);
                set("LANG", c.lang);
                const bool after = NaturalCompare("Öl", "Zebra") > 0;
                std::exit(after == c.oAfterZ ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.lang;
    }
}

// Several threads compare with one collator at once, each through its own copy of ICU's
// collator: the same order in every thread. Names outside ASCII take ICU's path.
TEST(NameCollatorTest, ThreadsCompareAtOnce) {
    const NameCollator collator("sv_SE");
    const char* const words[] = {"Äpfel", "apfel", "École", "ecole", "Zebra", "öl", "file"};
    std::vector<std::string> names;
    for (int k = 0; k < 3000; ++k)
        names.push_back(words[k % 7] + std::to_string(k % 97) + (k % 3 == 0 ? "é" : ""));
    const auto sorted = [&] {
        std::vector<std::string> copy = names;
        std::sort(copy.begin(), copy.end(), [&](const std::string& x, const std::string& y) {
            return collator.Compare(x, y) < 0;
        });
        return copy;
    };
    const std::vector<std::string> expected = sorted();
    std::array<std::vector<std::string>, 4> results;
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] { result = sorted(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

// A collator made where one of another locale was keeps its own locale in a thread that
// compared with the earlier one.
TEST(NameCollatorTest, ACollatorInPlaceOfAnotherUsesItsOwnLocale) {
    std::optional<NameCollator> collator;
    for (int round = 0; round < 8; ++round) {
        const bool swedish = round % 2 == 0;
        collator.emplace(swedish ? "sv_SE" : "root");
        EXPECT_EQ(collator->Compare("Öl", "Zebra") > 0, swedish) << round;
    }
}

} // namespace
