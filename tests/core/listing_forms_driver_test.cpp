// WriteForm's walk: the details asked a block at a time and only by the forms that show them, a
// source that stops the save, an empty tree; the tree lines of small trees, whole.

#include "ListingFormsTest.h"

#include <stdexcept>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// The first test indexes this array up to kListingFormCount, so a form added to that count needs
// an entry here, or the read runs past the end.
constexpr ListingForm kForms[] = {ListingForm::kText,     ListingForm::kTreeLines,
                                  ListingForm::kMarkdown, ListingForm::kWebPage,
                                  ListingForm::kCsv,      ListingForm::kJson};

TEST(ListingFormsTest, EachFormsEntryOffersFilesOfItsOwnExtension) {
    for (std::size_t i = 0; i < kListingFormCount; ++i) {
        const FormInfo& info = InfoOf(kForms[i]);
        EXPECT_FALSE(info.extension.empty()) << i;
        EXPECT_TRUE(info.filterName.ends_with("(*." + std::string(info.extension) + ")") ||
                    info.filterName.ends_with("{*." + std::string(info.extension) + ")"))
            << info.filterName;
    }
    EXPECT_EQ(InfoOf(ListingForm::kText).filterName, "Text file {*.txt)");
    // The flag decides whether WriteForm asks its details source; BlocksTest checks that the calls
    // agree with it for every form.
    EXPECT_TRUE(InfoOf(ListingForm::kCsv).needsDetails);
    EXPECT_TRUE(InfoOf(ListingForm::kJson).needsDetails);
    EXPECT_FALSE(InfoOf(ListingForm::kText).needsDetails);
    EXPECT_FALSE(InfoOf(ListingForm::kTreeLines).needsDetails);
    EXPECT_FALSE(InfoOf(ListingForm::kMarkdown).needsDetails);
}

TEST(ListingFormsTest, TreeLinesDrawTheTreeAndCountWhatIsBelowTheRoot) {
    struct Case {
        std::vector<std::string> paths;
        std::string rootPath;
        std::string expected;
    };
    // The first case has folders a, b, e, g, h and i, and files c, d, f, j and k, hence 6 and 5
    // with the root left out. Below a last child the vertical bar gives way to blanks, as under g.
    // Its root path is split after \x01 because the escape would otherwise take in the "a" of
    // "all"; the control character is shown as a question mark. The other cases pin the singular
    // for one and the plural for zero.
    const Case cases[] = {
        {{"a/b/c.txt", "a/d.txt", "e/", "f.txt", "g/h/i/j.txt", "g/k.txt"},
         "/home/u/sm\x01"
         "all",
         "/home/u/sm?all\n"
         "├── a\n"
         "│   ├── b\n"
         "│   │   └── c.txt\n"
         "│   └── d.txt\n"
         "├── e\n"
         "├── f.txt\n"
         "└── g\n"
         "    ├── h\n"
         "    │   └── i\n"
         "    │       └── j.txt\n"
         "    └── k.txt\n"
         "\n"
         "6 folders, 5 files\n"},
        {{"only/one.txt"}, "/r", "/r\n└── only\n    └── one.txt\n\n1 folder, 1 file\n"},
        {{}, "/nothing", "/nothing\n\n0 folders, 0 files\n"},
    };
    for (const Case& c : cases) {
        FakeNamespace ns;
        ns.AddTree(ns.AddFolder(FakeNamespace::kDesktop, "small"), c.paths);
        FolderTree tree(ns);
        OpenAll(tree, "small");
        ListingContext context;
        // The heading line comes from this path, not from the root node's name, "small".
        context.rootPath = c.rootPath;
        EXPECT_EQ(Written(tree, ListingForm::kTreeLines, context), c.expected);
    }
}

// A tree too large for one block of details, with a source that records each call before it
// answers. The recorders and the output only grow, so a test that writes more than once clears
// those it checks.
class BlocksTest : public ::testing::Test {
protected:
    BlocksTest() {
        const auto root = ns.AddFolder(FakeNamespace::kDesktop, "many");
        ns.AddTree(root, {"sub/1.txt", "sub/2.txt", "sub/3/"});
        char name[16];
        // The files bring the tree to 5005 nodes, more than one kDetailsBlock but no more than
        // two. The tests count on exactly two calls, so a change of the block size may need
        // another number here.
        for (int i = 0; i < 5000; ++i) {
            std::snprintf(name, sizeof name, "f%04d", i);
            ns.AddFile(root, name);
        }
        // Opened only after the namespace is filled, since a folder's children are read when it
        // loads.
        OpenAll(tree, "many");
        source = [this](const FolderTree&, std::span<const NodeId> nodes,
                        std::span<ItemDetails> out) {
            EXPECT_EQ(nodes.size(), out.size());
            blocks.push_back(nodes.size());
            written.push_back(output.size());
            asked.insert(asked.end(), nodes.begin(), nodes.end());
            // The call is recorded before this check, so a call that throws has its entry in each
            // recorder too. The count is at least 1 here, which is why a throwAt of 0 matches no
            // call.
            if (blocks.size() == throwAt)
                throw std::runtime_error("stopped");
            for (ItemDetails& d : out) {
                EXPECT_EQ(d.state, DetailsState::kPending); // nothing left from the last block
                d.state = DetailsState::kKnown;
                // The same size for every item, folders included, lets a test count rows by
                // searching for ",7,".
                d.size = 7;
            }
        };
    }

    void Write(ListingForm form) {
        WriteForm(tree, form, ListingContext{}, source,
                  [this](std::string_view bytes) { output.append(bytes); });
    }

    // Declared before the tree, which is built on it, so that it is made first and destroyed last.
    FakeNamespace ns;
    FolderTree tree{ns};
    DetailsSource source;
    std::size_t throwAt = 0; // the call that throws; 0: none
    std::vector<std::size_t> blocks;
    std::vector<std::size_t> written; // the output's size at each call
    std::vector<NodeId> asked;
    std::string output;
};

TEST_F(BlocksTest, DetailsAreAskedInPreOrderBlocksBeforeTheirNodesAreWritten) {
    const std::size_t nodes = tree.NodeCount();
    // The root, sub, the three items in sub and 5000 files.
    ASSERT_EQ(nodes, 5005u);
    Write(ListingForm::kCsv);
    EXPECT_EQ(blocks, (std::vector<std::size_t>{kDetailsBlock, nodes - kDetailsBlock}));
    EXPECT_EQ(asked, PreOrder(tree));
    // The first block before even the header; the second when the first block's rows are out.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], 0u);
    // The header and one row for each node of the first block. Rows held back until the second
    // call would make this count too small.
    EXPECT_EQ(Count(std::string_view(output).substr(0, written[1]), "\r\n"), 1 + kDetailsBlock);
    EXPECT_EQ(Count(output, ",7,"), nodes);
}

TEST_F(BlocksTest, OnlyTheFormsThatShowDetailsAskForThem) {
    for (const ListingForm form : kForms) {
        // Only the calls are counted here, so the output may pile up from form to form.
        blocks.clear();
        Write(form);
        EXPECT_EQ(blocks.size(), InfoOf(form).needsDetails ? 2u : 0u) << InfoOf(form).filterName;
    }
}

TEST_F(BlocksTest, WithoutASourceEveryItemIsPending) {
    for (const ListingForm form : {ListingForm::kCsv, ListingForm::kJson}) {
        output.clear();
        // With an empty source there is nothing to call, and the items stay in the pending state,
        // which both forms write as "no answer", once for each item.
        WriteForm(tree, form, ListingContext{}, DetailsSource{},
                  [this](std::string_view bytes) { output.append(bytes); });
        EXPECT_EQ(Count(output, "no answer"), tree.NodeCount()) << InfoOf(form).filterName;
    }
}

TEST_F(BlocksTest, ASourceThatThrowsStopsTheWriteThere) {
    for (const ListingForm form : {ListingForm::kCsv, ListingForm::kJson}) {
        for (const std::size_t at : {1u, 2u}) {
            // The number of blocks serves as the call number. With the entry from the first round
            // left in, the first call of the second round would count as 2 and throw too early.
            blocks.clear();
            written.clear();
            output.clear();
            throwAt = at;
            EXPECT_THROW(Write(form), std::runtime_error);
            // Fatal on a mismatch, because back() below must not be called on an empty vector.
            ASSERT_EQ(written.size(), at);
            // Nothing after the throw: not the rest of the nodes, not the form's end.
            EXPECT_EQ(output.size(), written.back()) << InfoOf(form).filterName;
            // The first call comes before any output, so not even the CSV header or the opening of
            // the JSON object is out.
            if (at == 1) {
                EXPECT_EQ(output, "");
            }
        }
    }
}

TEST(ListingFormsTest, AnEmptyTreeWritesWhatEachFormWritesForNoItems) {
    FakeNamespace ns;
    FolderTree tree(ns); // never loaded: no node
    ASSERT_EQ(tree.TopNode(), kNoNode);
    int calls = 0;
    const DetailsSource source = [&](const FolderTree&, std::span<const NodeId>,
                                     std::span<ItemDetails>) { ++calls; };
    ListingContext context;
    context.rootPath = "/gone";
    // The text forms write nothing, CSV keeps its header, and JSON stays a complete object with a
    // null tree and zero totals. The folder comes from the context; the listing time is that of a
    // context left at its defaults, zero seconds after 1970 began.
    const std::pair<ListingForm, std::string> cases[] = {
        {ListingForm::kText, ""},
        {ListingForm::kTreeLines, ""},
        {ListingForm::kMarkdown, ""},
        {ListingForm::kCsv,
         "path,level,kind,size,modified,modified_iso8601,state,unread,target\r\n"},
        {ListingForm::kJson,
         "{\"format\":\"ravelmark-listing\",\"version\":1,\"folder\":\"/gone\",\"depth\":0,"
         "\"fileTypes\":\"\",\"hiddenListed\":false,\"listed\":\"1970-01-01T00:00:00+00:00\","
         "\"tree\":null,\n\"totals\":{\"folders\":0,\"files\":0,\"bytes\":0,\"unknown\":0,"
         "\"unread\":0}}\n"},
    };
    for (const auto& [form, expected] : cases)
        EXPECT_EQ(Written(tree, form, context, source), expected) << InfoOf(form).filterName;
    // CSV and JSON do ask for details, but with no nodes there is no block to ask for, even though
    // a source is given.
    EXPECT_EQ(calls, 0);
    std::string html;
    // The outline writer is called directly here, without WriteForm, and must cope with a missing
    // top node by itself.
    WriteHtmlOutline(tree, [&](std::string_view bytes) { html.append(bytes); });
    EXPECT_EQ(html, "");
}

} // namespace
