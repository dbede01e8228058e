// Names in the Linux namespace: which are hidden (a leading dot, a folder's ".hidden"), the
// order of a folder's items, and how names that are not plain text are shown.

#include "FolderReading.h"
#include "LinuxNamespaceTest.h"

#include "NaturalCompare.h"

#include <iterator>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

TEST_F(LinuxNamespaceTest, HiddenItemsAreListedOnlyWithTheHiddenType) {
    const std::string dir = root + "/tree";
    WriteFile(dir + "/visible.txt");
    WriteFile(dir + "/.dotfile");
    MakeDir(dir + "/.dotdir");
    WriteFile(dir + "/listed.txt");
    MakeDir(dir + "/listed dir");
    MakeDir(dir + "/shown dir");
    WriteFile(dir + "/.hidden", "listed.txt\n\nlisted dir\nnot here\n");

    const struct {
        TShellObjectTypes types;
        std::vector<std::string> expected;
    } cases[] = {
        {otFolders, {"shown dir"}},
        {kAll, {"shown dir", "visible.txt"}},
        {otNonFolders, {"visible.txt"}},
        {otFolders | otHidden, {".dotdir", "listed dir", "shown dir"}},
        {kAll | otHidden,
         {".dotdir", "listed dir", "shown dir", ".dotfile", ".hidden", "listed.txt",
          "visible.txt"}},
    };
    const TShellFolder& folder = Path(dir);
    for (const auto& c : cases)
        EXPECT_EQ(Names(folder, c.types), c.expected) << int(c.types);
}

// Names listed in a folder's ".hidden" stay hidden however the folder is read: the desktop
// directory, read behind the desktop's own folders, and a folder with more names than a whole
// reading holds, listed and probed straight from the directory.
TEST_F(LinuxNamespaceTest, HiddenListsHideInTheDesktopAndInAFolderTooWideToReadWhole) {
    const std::string desk = home + "/Desktop";
    MakeDir(desk);
    MakeDir(desk + "/secret dir");
    WriteFile(desk + "/secret.txt");
    WriteFile(desk + "/shown.txt");
    WriteFile(desk + "/.hidden", "secret dir\nsecret.txt\n");

    // Over 256 KB of names: 1200 names of 240 bytes.
    const auto longName = [](int i) {
        std::string name = "n" + std::to_string(10000 + i);
        name.resize(240, 'x');
        return name;
    };
    const std::string wide = root + "/tree/wide";
    const std::string allHidden = root + "/tree/all hidden";
    MakeDir(wide);
    MakeDir(allHidden);
    std::string wideList = "hidden dir\n";
    std::string allList;
    for (int i = 0; i < 1200; ++i) {
        WriteFile(wide + "/" + longName(i));
        WriteFile(allHidden + "/" + longName(i));
        if (i != 7)
            wideList += longName(i) + "\n";
        allList += longName(i) + "\n";
    }
    MakeDir(wide + "/hidden dir");
    WriteFile(wide + "/.hidden", wideList);
    WriteFile(allHidden + "/.hidden", allList);

    EXPECT_EQ(Names(Ns().Desktop(), kAll),
              (std::vector<std::string>{"Home", "Computer", "Network", "Trash", "shown.txt"}));
    EXPECT_EQ(Names(Ns().Desktop(), otNonFolders), std::vector<std::string>{"shown.txt"});
    EXPECT_EQ(Names(Path(wide), kAll), std::vector<std::string>{longName(7)});
    EXPECT_TRUE(Names(Path(allHidden), kAll).empty());
    EXPECT_FALSE(Ns().HasSubFolders(Path(wide)));
    // Asked as a child while its parent is read, as the folder tree asks.
    const auto tree = List(Path(root + "/tree"), kAll);
    ASSERT_TRUE(tree);
    ASSERT_NE(Find(*tree, "all hidden"), nullptr);
    EXPECT_FALSE(Find(*tree, "all hidden")->hasItems);
    EXPECT_TRUE(Find(*tree, "wide")->hasItems);
    EXPECT_FALSE(Find(*tree, "wide")->hasSubFolders);
}

TEST_F(LinuxNamespaceTest, FoldersComeFirstThenNamesInCollationOrder) {
    const std::string dir = root + "/tree";
    for (const char* name : {"b", "A10", "a2", "Ä1"})
        MakeDir(dir + "/" + name);
    for (const char* name : {"file10", "File2", "file1", "z", "Z", "x07", "x7", "é", "E"})
        WriteFile(dir + "/" + name);
    MakeLink(dir + "/b", dir + "/link to b");
    // The root collation (the tests run in the C locale): accented letters with their base
    // letters, numbers by value, case and accents only between names otherwise alike, and the
    // bytes between names that collate alike ("x07", "x7").
    EXPECT_EQ(Names(Path(dir), kAll),
              (std::vector<std::string>{"Ä1", "a2", "A10", "b", "link to b", "E", "é", "file1",
                                        "File2", "file10", "x07", "x7", "z", "Z"}));
}

TEST_F(LinuxNamespaceTest, AFolderOfAsciiNamesSortsAsNameByName) {
    // Folders of ASCII names are sorted on sort keys, with names that the keys cannot tell
    // apart (case, leading zeros) compared in full: the order must be NaturalCompare's.
    const std::string dir = root + "/tree";
    const std::vector<std::string> folders = {"b", "A10", "a2", "a02", "B"};
    const std::vector<std::string> files = {"file10", "File2", "file1", "file01", "z", "Z",
                                            "x07",    "x7",    "a.txt", "a2.txt", "_under",
                                            "~backup", "-", "a b", "ab", "AB", "Ab", "10", "9"};
    for (const std::string& name : folders)
        MakeDir(dir + "/" + name);
    for (const std::string& name : files)
        WriteFile(dir + "/" + name);
    auto expected = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return NaturalCompare(a, b) < 0;
        });
        return names;
    };
    std::vector<std::string> want = expected(folders);
    for (const std::string& name : expected(files))
        want.push_back(name);
    // The reading itself, as the walk gets it (the folder tree would mend a wrong order by
    // sorting again, at a cost).
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<std::byte> buffer(64 * 1024);
    FolderReading reading;
    ASSERT_TRUE(ReadWholeFolder(fd, buffer, 1 << 20, reading));
    ::close(fd);
    std::vector<std::string> read;
    for (const auto& entry : reading.entries)
        read.emplace_back(reading.Name(entry));
    EXPECT_EQ(read, want);
    EXPECT_EQ(Names(Path(dir), kAll), want);
}

TEST(NaturalCompareTest, DigitRunsAsNumbersCaseBelowTheLettersAndATotalOrder) {
    const struct {
        std::string_view a, b;
        int sign;
    } cases[] = {
        {"file2", "file10", -1},
        {"file10", "file9", 1},
        {"a", "B", -1},
        {"A", "a", 1}, // lower case first, as the letters are alike
        {"a", "a", 0},
        {"x7", "x07", 1}, // equal as numbers: the bytes decide
        {"x007", "x07", -1},
        {"v1.10", "v1.9", 1},
        {"12345678901234567890", "9", 1},
        {"ab", "abc", -1},
        {"\xc3\xa9", "\xc3\x89", -1}, // é before É
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9u", -1},
        {"\xd0\x96", "\xd0\xb6z", -1}, // Cyrillic Ж is ж in upper case
        {"\xff", "z", 1},              // a stray byte reads as U+FFFD, after every letter
        {"a1b", "a1", 1},
        {"a-", "a1", -1},
        {"a:", "a1", -1}, // punctuation before digits
    };
    for (const auto& c : cases) {
        const int got = NaturalCompare(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(NaturalCompare(c.b, c.a), -got) << c.b << " vs " << c.a;
    }
    // A strict order over a mixed set: sorting it gives a sequence that every pair agrees with.
    std::vector<std::string> names = {"a", "A", "a1", "a01", "a001", "a10",      "a2", "a-", "a:",
                                      "",  "9", "09", "b",   "\xff", "\xc3\xa4", "Z",  "z0"};
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y) { return NaturalCompare(x, y) < 0; });
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j)
            EXPECT_LT(NaturalCompare(names[i], names[j]), 0) << names[i] << " / " << names[j];
}

TEST_F(LinuxNamespaceTest, NamesShowControlBytesAsQuestionMarksAndPathsKeepTheBytes) {
    const std::string dir = root + "/tree";
    const std::string longName(255, 'n');
    const struct {
        std::string name;
        std::string display;
    } cases[] = {
        {"tab\there.txt", "tab?here.txt"},
        {"line\nfeed", "line?feed"},
        {"cr\r", "cr?"},
        {"del\x7f", "del?"},
        {"esc\x1b[0m", "esc?[0m"},
        {"bad \xff\xfe utf8", "bad \xff\xfe utf8"},
        {"caf\xc3\xa9.doc", "caf\xc3\xa9.doc"},
        {longName, longName},
    };
    for (const auto& c : cases)
        WriteFile(dir + "/" + c.name);
    const auto listed = List(Path(dir), kAll);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), std::size(cases));
    for (const auto& c : cases) {
        const Listed* l = Find(*listed, c.display);
        ASSERT_NE(l, nullptr) << c.display;
        EXPECT_EQ(l->item->NormalName(), c.display);
        EXPECT_EQ(l->item->ParsingPath(), dir + "/" + c.name);
        EXPECT_TRUE(Exists(l->item->ParsingPath()));
    }
}

} // namespace
