/*
 * Checks that root folder names are looked up by their whole text, with case ignored for ASCII
 * letters alone, and that text which is no such name gives nullopt.
 */
#include "RootFolder.h"

#include <gtest/gtest.h>

using namespace ravelmark;

TEST(RootFolderTest, NamesMatchWithoutAsciiCaseInTableOrder) {
    struct Case {
        const char* text;
        std::optional<TRootFolder> expected;
    };
    // A trailing space, a mere prefix and empty text must each fail, so the lookup neither trims
    // nor completes.
    const Case cases[] = {
        {"rfDesktop", TRootFolder::rfDesktop},
        {"rfdesktop", TRootFolder::rfDesktop},
        {"RFMYCOMPUTER", TRootFolder::rfMyComputer},
        {"rfTemplates", TRootFolder::rfTemplates},
        {"rfDesktop ", std::nullopt},
        {"rfDesk", std::nullopt},
        {"", std::nullopt},
        {"/home", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootFolderFromName(c.text), c.expected) << c.text;
    EXPECT_EQ(RootFolderName(TRootFolder::rfPrintHood), "rfPrintHood");
    EXPECT_EQ(kRootFolderNames.size(), 23u);
}

TEST(RootFolderTest, SameTextAsciiFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(SameTextAscii("aBc", "AbC"));
    EXPECT_FALSE(SameTextAscii("abc", "abcd"));
    EXPECT_FALSE(SameTextAscii("\xc3\xa9", "\xc3\x89")); // é vs É: not ASCII
    // 0x5B and 0x7B differ only in bit 0x20, as "A" and "a" do, so folding by that bit without a
    // letter check would match them.
    EXPECT_FALSE(SameTextAscii("[", "{"));
}
