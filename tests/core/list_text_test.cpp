/*
 * Checks the text helpers around the folder list: whole numbers read from text, filter text split
 * into description and mask pairs, the mask test on item names, and the plain listing written from
 * a tree. The number and mask checks are tables run through one function in a loop, with the input
 * in the failure message, so one failing row does not hide the next. Only the listing test needs a
 * namespace and a tree, which it fills, roots and expands before it writes.
 */
#include "Exceptions.h"
#include "FakeNamespace.h"
#include "FileFilter.h"
#include "FolderTree.h"
#include "IntegerText.h"
#include "ListingWriter.h"

#include <gtest/gtest.h>

#include <climits>

using namespace ravelmark;

TEST(IntegerTextTest, ConvertsExactlyTheSigned32BitWholeNumbers) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // Decimal text may have leading blanks and one sign; hexadecimal starts with $, x or 0x in
    // either case and takes no sign. Hexadecimal gives the 32-bit pattern, so $FFFFFFFF is -1 and
    // $80000000 is INT32_MIN, while decimal 2147483648 is out of range. A tab does not count as a
    // blank, and a blank after the digits is refused.
    const Case cases[] = {
        {"3", 3},
        {"0", 0},
        {"-1", -1},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {" 4", 4},
        {"   -4", -4},
        {"+4", 4},
        {"007", 7},
        {"$A", 10},
        {"$a", 10},
        {"x1F", 31},
        {"X1f", 31},
        {"0x7FFFFFFF", INT32_MAX},
        {"0X10", 16},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"4 ", std::nullopt},
        {"four", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"0x100000000", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"-$A", std::nullopt},
        {"+0x1", std::nullopt},
        {"\t4", std::nullopt},
        {"4.0", std::nullopt},
        {"1e3", std::nullopt},
        {"$G", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TryStrToInt(c.text), c.value) << "'" << c.text << "'";
}

// Hexadecimal is judged by its value, not by its length: leading zeros beyond the 16 digits of
// a 64-bit accumulator are harmless, and a value past 32 bits is refused however many digits
// carry it, including one that would wrap a 64-bit accumulator round to a small number.
TEST(IntegerTextTest, LongHexTextsAreJudgedByTheirValue) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // A range check made only after the last digit comes too late: 0x100000000FFFFFFFF wrapped to
    // 64 bits leaves FFFFFFFF, which fits 32 bits and would read as -1. The last row shows that a
    // trailing blank is refused after a long run of digits too.
    const Case cases[] = {
        {"$00000000000000003", 3},
        {"0x000000000000000000000000000000000FFFFFFFF", -1},
        {"X0000000000000000080000000", INT32_MIN},
        {"$0000000000000000100000000", std::nullopt},
        {"$10000000000000003", std::nullopt},  // 2^64 + 3
        {"0x100000000FFFFFFFF", std::nullopt}, // 2^64 + 2^32 - 1 (wraps to -1)
        {"$FFFFFFFFFFFFFFFF", std::nullopt},   // the largest 64-bit pattern
        {"$00000000000000003 ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TryStrToInt(c.text), c.value) << "'" << c.text << "'";
}

TEST(IntegerTextTest, RefusalRaisesConvertErrorWithTheText) {
    try {
        (void)StrToInt("4 ");
        // Reached only when StrToInt returns instead of throwing. FAIL leaves the test at once, so
        // the conversion at the end is then not checked.
        FAIL();
    } catch (const EConvertError& e) {
        // The message quotes the text as it was given, with its trailing blank.
        EXPECT_EQ(e.Message(), "'4 ' is not a valid integer value");
        EXPECT_STREQ(e.ClassName(), "EConvertError");
    }
    EXPECT_EQ(StrToInt("$A"), 10);
}

TEST(FileFilterTest, SplitsDescriptionMaskPairs) {
    // The last mask ends with the text, not with a bar, and must still complete the seventh pair.
    const std::string builtIn =
        "All files (*.*)|*.*|Programs (*.exe;*.com)|*.exe;*.com|Documents (*.doc)|*.doc|"
        "Quen Drawings (*.dxf;*.ord)|*.dxf;*.ord|Images "
        "(*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.cpt;*.wmf)|*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.cpt;*.wmf|"
        "Music Files (*.mp3)|*.mp3|Other...|*.";
    const auto entries = SplitFilterText(builtIn);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0], (FilterEntry{"All files (*.*)", "*.*"}));
    EXPECT_EQ(entries[3], (FilterEntry{"Quen Drawings (*.dxf;*.ord)", "*.dxf;*.ord"}));
    EXPECT_EQ(entries[6], (FilterEntry{"Other...", "*."}));

    // A description counts once a bar follows it: "tail" has none and is dropped, while "c|" gives
    // an entry with an empty mask.
    EXPECT_EQ(SplitFilterText("a|b|tail"), (std::vector<FilterEntry>{{"a", "b"}}));
    EXPECT_EQ(SplitFilterText("a|b|c|"), (std::vector<FilterEntry>{{"a", "b"}, {"c", ""}}));
    EXPECT_EQ(SplitFilterText("no bar"), std::vector<FilterEntry>{});
    EXPECT_EQ(SplitFilterText(""), std::vector<FilterEntry>{});
    // Parentheses do not protect a bar. The six pieces pair up strictly in order, so "Custom(p"
    // gets the mask "q)".
    EXPECT_EQ(SplitFilterText("x|*.a|Custom(p|q)|p|q"),
              (std::vector<FilterEntry>{{"x", "*.a"}, {"Custom(p", "q)"}, {"p", "q"}}));
}

TEST(FileFilterTest, ItemTestComparesStarAndExtensionAsPlainText) {
    const std::string images = "*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.cpt;*.wmf";
    struct Case {
        const char* name;
        std::string mask;
        bool passes;
    };
    // A star joined to the name's extension is looked for inside the whole mask text, with case
    // respected. So setup.ex gives "*.ex", found within "*.exe", and passes, while letter.docx
    // gives "*.docx", not found in "*.doc". A name without an extension passes even an empty mask;
    // a backslash or colon after the last dot also leaves none, as in "Data.1 (D:)". "*.*" lets
    // everything through only when it is the entire mask.
    const Case cases[] = {
        {"setup.exe", "*.exe;*.com", true},
        {"SETUP.EXE", "*.exe;*.com", false},
        {"setup.ex", "*.exe;*.com", true},
        {"README", "*.exe;*.com", true},
        {"photo.jpg", images, true},
        {"photo.jpeg", images, true},
        {"photo.jp", images, true},
        {"photo.JPG", images, false},
        {"photo.png", images, false},
        {"letter.doc", "*.doc", true},
        {"letter.do", "*.doc", true},
        {"letter.docx", "*.doc", false},
        {"Backup.old", "*.doc", false},
        {"Data.1 (D:)", "*.doc", true},
        {"dir.x\\file", "*.doc", true},
        {"archive.tar.gz", "*.gz", true},
        {"anything.xyz", "*.*", true},
        {"anything.xyz", "*.*;*.doc", false},
        {"ends.", "*.", true},
        {"name.txt", "*.", false},
        {"plain", "*.", true},
        {"name.dat", "", false},
        {"plain", "", true},
        {"name.dat", "dat", false},
        {"name.dat", ".dat", false},
        {"name.dat", "*.dat", true},
        {".hidden", "*.doc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PassesMask(c.name, c.mask), c.passes) << c.name << " / " << c.mask;
}

TEST(ListingWriterTest, WritesPreOrderWithTabsAndCrLfKeepingBytes) {
    FakeNamespace ns;
    const auto root = ns.AddFolder(FakeNamespace::kDesktop, "root");
    // One name holds lone E9 bytes, which are not valid UTF-8, and another is valid UTF-8; both
    // must come out byte for byte. The last folder is added after z.txt but is expected before it,
    // so the order written is the tree's sorted one.
    ns.AddTree(root, {"a/", "a/b/", "a/b/c/", "a/b/c/deep.txt", "a/\xe9t\xe9.txt", "z.txt",
                      "caf\xc3\xa9/"});
    FolderTree tree(ns);
    // The files in the expected text are loaded only because the tree lists non-folders too.
    tree.SetObjectTypes(otFolders | otNonFolders);
    tree.Loaded();
    tree.SetRoot("/desktop/root");
    // Taken before ExpandAll, so the id must still name the same node after more nodes are made.
    const NodeId a = tree.FirstChild(tree.TopNode());
    tree.ExpandAll();
    tree.Collapse(a); // collapsed nodes are written all the same

    std::string out;
    int writes = 0;
    WriteListing(tree, [&](std::string_view line) {
        out.append(line);
        ++writes;
    });
    EXPECT_EQ(out, "root\r\n"
                   "\ta\r\n"
                   "\t\tb\r\n"
                   "\t\t\tc\r\n"
                   "\t\t\t\tdeep.txt\r\n"
                   "\t\t\xe9t\xe9.txt\r\n"
                   "\tcaf\xc3\xa9\r\n"
                   "\tz.txt\r\n");
    // Eight nodes give eight calls: a line is handed over whole, with its tabs and line end.
    EXPECT_EQ(writes, 8);

    // Without a top node the writer gives nothing at all, not even an empty line.
    tree.ClearNodes();
    out.clear();
    WriteListing(tree, [&](std::string_view line) { out.append(line); });
    EXPECT_EQ(out, "");
}
