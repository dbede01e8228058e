// Each form of the odd tree read back by a real reader, run as a program: Markdown by cmark and
// cmark-gfm, CSV, JSON and the clipboard's HTML by Python's csv, json and html.parser, the tree
// lines by Python's strict UTF-8 decoder. What they read must be the pane: every name, its place in
// the tree and its details.

#include "ListingFormsTest.h"

#include "ListingWriter.h"
#include "RunProgram.h"

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

class ReadBackTest : public OddTreeTest, protected ScratchDir {
protected:
    // ISO 8601 as Python reads it back: the instant, and the offset in whole minutes.
    static std::string Moment(const ItemDetails& d) {
        return std::to_string(d.modified) + "/" + std::to_string(d.utcOffset / 60 * 60);
    }
};

// In CommonMark (cmark) and in GitHub's dialect (cmark-gfm with the extensions GitHub runs):
// no name becomes a link, a strikethrough, a table or a task list.
TEST_F(ReadBackTest, MarkdownRendersEveryNameAsItIsInItsPlaceThroughCmarkAndCmarkGfm) {
    ASSERT_TRUE(Made());
    const std::string markdown = Written(tree, ListingForm::kMarkdown, context);
    Save("listing.md", markdown);

    std::vector<std::string> expected;
    for (const NodeId n : PreOrder(tree)) {
        const std::string name = Shown(tree.Text(n)) + (tree.Item(n).HasFolder() ? "/" : "");
        expected.push_back(std::to_string(tree.Level(n)) + "\t" + Hex(name));
    }
    const std::vector<std::string> renderers[] = {
        {"cmark", "--to", "xml"},
        {"cmark-gfm", "-e", "autolink", "-e", "strikethrough", "-e", "table", "-e", "tasklist",
         "--to", "xml"},
    };
    for (std::vector<std::string> renderer : renderers) {
        const std::string program = renderer.front();
        // The renderer's own tree of the document, as XML: an item's text would come out in
        // pieces of emphasis, code, links, raw HTML or the extensions' nodes if any name were
        // read as markup.
        renderer.push_back(PathOf("listing.md"));
        const int status = RunProgram(renderer, PathOf("listing.xml"));
        ASSERT_EQ(status, 0) << program << (status == 127 ? " is not installed" : " failed");
        EXPECT_EQ(ReadBack("cmark-xml", "listing.xml"), expected) << program << "\n" << markdown;
    }
    // Text with LF line ends, nothing a terminal would act on.
    EXPECT_EQ(ReadBack("lines", "listing.md").size(), tree.NodeCount());
}

TEST_F(ReadBackTest, CsvReadsBackAsThePanesPathsLevelsKindsAndDetails) {
    ASSERT_TRUE(Made());
    const std::string table = Written(tree, ListingForm::kCsv, context, details);
    Save("listing.csv", table);

    std::vector<std::string> expected;
    for (const NodeId n : PreOrder(tree)) {
        std::string path;
        for (NodeId up = n; up != tree.TopNode(); up = tree.Parent(up))
            path = Utf8(tree.Text(up)) + (path.empty() ? "" : "/" + path);
        const ItemDetails d = DetailsOf(tree, n);
        const bool known = d.state == DetailsState::kKnown;
        const std::string kind = tree.Item(n).HasFolder()             ? "folder"
                                 : known && d.kind == ItemKind::kLink ? "link"
                                                                      : "file";
        expected.push_back(
            std::to_string(tree.Level(n)) + "\t" + Hex(n == tree.TopNode() ? "." : path) + "\t" +
            kind + "\t" + (known ? std::to_string(d.size) : "-") + "\t" +
            (known ? Moment(d) : "-") + "\t" + (known ? "-" : std::string(StateText(d.state))) +
            "\t-\t" + (d.target.empty() ? "-" : Hex("../elsewhere \xEF\xBF\xBD")));
    }
    EXPECT_EQ(ReadBack("csv", "listing.csv"), expected) << table;
    // Read back alike either way by Python, but trimmed by spreadsheets when not quoted.
    for (const char* spaced : {"\r\n\" \",1,", "\r\n\"  lead\",1,", "\r\n\"trail  \",1,"})
        EXPECT_NE(table.find(spaced), std::string::npos) << spaced;
}

TEST_F(ReadBackTest, JsonReadsBackAsTheListingsRecordWithTheTreesExactBytesAndDetails) {
    ASSERT_TRUE(Made());
    context.listedAt = kFirstDate;
    context.listedAtOffset = -16200;
    for (const bool hidden : {false, true}) {
        context.hiddenListed = hidden;
        const std::string json = Written(tree, ListingForm::kJson, context, details);
        Save("listing.json", json);

        std::vector<std::string> expected{"record\t" + Hex(Utf8(context.rootPath)) + "\t8\t" +
                                          Hex("*.*") + "\t" + (hidden ? "true" : "false") + "\t" +
                                          std::to_string(kFirstDate) + "/-16200"};
        std::uint64_t folders = 0;
        std::uint64_t files = 0;
        std::uint64_t bytes = 0;
        std::uint64_t unknown = 0;
        for (const NodeId n : PreOrder(tree)) {
            const ItemDetails d = DetailsOf(tree, n);
            const bool known = d.state == DetailsState::kKnown;
            const bool folder = tree.Item(n).HasFolder();
            const std::string kind = folder                               ? "folder"
                                     : known && d.kind == ItemKind::kLink ? "link"
                                                                          : "file";
            const std::string nameBytes =
                n == tree.TopNode() ? context.rootPath : std::string(tree.Item(n).RelativeId());
            expected.push_back(std::to_string(tree.Level(n)) + "\t" + Hex(Utf8(tree.Text(n))) +
                               "\t" + Hex(nameBytes) + "\t" + kind + "\t" +
                               (known ? std::to_string(d.size) : "-") + "\t" +
                               (known ? Moment(d) : "-") + "\t" +
                               (known ? "-" : std::string(StateText(d.state))) + "\t" +
                               (d.target.empty() ? "-" : Hex("../elsewhere \xEF\xBF\xBD")) + "\t" +
                               (folder ? std::to_string(tree.ChildCount(n)) : "-") + "\t-");
            if (n == tree.TopNode())
                continue;
            ++(folder ? folders : files);
            bytes += known ? d.size : 0;
            unknown += known ? 0 : 1;
        }
        expected.push_back("totals\t" + std::to_string(folders) + "\t" + std::to_string(files) +
                           "\t" + std::to_string(bytes) + "\t" + std::to_string(unknown) + "\t0");
        EXPECT_EQ(ReadBack("json", "listing.json"), expected) << json;
        // Every control character escaped, C1 too: nothing a terminal would act on.
        EXPECT_EQ(ReadBack("lines", "listing.json").size(), Count(json, "\n"));
    }
}

TEST_F(ReadBackTest, HtmlOutlineReadsBackAsThePanesNamesInNestedLists) {
    ASSERT_TRUE(Made());
    std::string html;
    WriteHtmlOutline(tree, [&](std::string_view bytes) { html.append(bytes); });
    Save("outline.html", html);

    std::vector<std::string> expected;
    for (const NodeId n : PreOrder(tree))
        expected.push_back(std::to_string(tree.Level(n)) + "\t" + Hex(Shown(tree.Text(n))));
    EXPECT_EQ(ReadBack("html", "outline.html"), expected) << html;
}

TEST_F(ReadBackTest, TreeLinesShowEveryNameAfterItsBranchAndNoControlCharacter) {
    ASSERT_TRUE(Made());
    const std::string text = Written(tree, ListingForm::kTreeLines, context, details);
    Save("tree.txt", text);
    EXPECT_EQ(detailCalls, 0);

    const std::vector<NodeId> nodes = PreOrder(tree);
    const std::vector<std::string> lines = ReadBack("lines", "tree.txt");
    ASSERT_EQ(lines.size(), nodes.size() + 2) << text;
    EXPECT_EQ(lines[0], Hex(Shown(context.rootPath)));
    std::size_t folders = 0;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const std::string name = Hex(Shown(tree.Text(nodes[i])));
        const std::string& line = lines[i];
        EXPECT_TRUE(line.size() > name.size() && line.ends_with(name)) << i << ": " << line;
        // The branch and the lines above it: four characters a level.
        const std::string branch =
            Hex(tree.NextSibling(nodes[i]) == kNoNode ? "\xE2\x94\x94\xE2\x94\x80\xE2\x94\x80 "
                                                      : "\xE2\x94\x9C\xE2\x94\x80\xE2\x94\x80 ");
        EXPECT_EQ(line.substr(line.size() - name.size() - branch.size(), branch.size()), branch);
        folders += tree.Item(nodes[i]).HasFolder() ? 1 : 0;
    }
    EXPECT_EQ(lines[nodes.size()], "");
    EXPECT_EQ(lines.back(), Hex(std::to_string(folders) + " folders, " +
                                std::to_string(nodes.size() - 1 - folders) + " files"));
}

TEST_F(OddTreeTest, TextFormIsThePlainListingByteForByte) {
    std::string listing;
    WriteListing(tree, [&](std::string_view line) { listing.append(line); });
    EXPECT_EQ(Written(tree, ListingForm::kText, context, details), listing);
    EXPECT_EQ(detailCalls, 0);
    // The odd names reach it unchanged, as they do the plain listing.
    EXPECT_NE(listing.find("\ttab\there\r\n"), std::string::npos);
    EXPECT_NE(listing.find("\t" + kLongName + "\r\n"), std::string::npos);
    EXPECT_EQ(kLongName.size(), 255u);
}

} // namespace
