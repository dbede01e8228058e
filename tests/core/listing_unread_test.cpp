// Folders that show nothing because they were not read, told apart from an empty one: the reason
// the walk learned for each (the depth, the system's refusal, gone, no answer, a link back to a
// folder above), kept on its node and written by every form but the plain listing, which keeps
// its bytes. Each form is read back by a real reader (listing_forms_parse.py).

#include "ListRules.h"
#include "ListingFormsTest.h"
#include "ListingWriter.h"

#include <cerrno>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

constexpr std::int32_t kDepth = 3;

// /home/u/top, listed three levels deep over the fake namespace:
//   empty/     nothing in it
//   gone/      vanished since its parent was read
//   locked/    refused (EACCES)
//   stuck/     its read did not come back
//   sub/back   a link back to top, two levels up
//   sub/out    a link back to /home/u, above the listing
//   sub/deeper/x.txt   deeper holds more, below the depth
//   file.txt
class UnreadTest : public ::testing::Test, public ScratchDir {
protected:
    FakeNamespace ns;
    FolderTree tree{ns};
    ListingContext context;

    UnreadTest() {
        const auto top = ns.AddFolder(FakeNamespace::kDesktop, "top");
        ns[top].parsing = "/home/u/top";
        ns.AddTree(top, {"empty/", "gone/a", "locked/a", "stuck/a", "sub/back/", "sub/out/",
                         "sub/deeper/x.txt", "file.txt"});
        ns[ns.Find("/home/u/top/gone")].failure = {ReadFailure::kVanished, 0};
        ns[ns.Find("/home/u/top/locked")].failure = {ReadFailure::kError, EACCES};
        ns[ns.Find("/home/u/top/stuck")].failure = {ReadFailure::kNoAnswer, 0};
        ns[ns.Find("/home/u/top/sub/back")].leadsBackUp = 2;
        ns[ns.Find("/home/u/top/sub/out")].leadsBackUp = 3;

        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.OnExpanding = [](FolderTree& sender, NodeId node, bool& allow) {
            allow = ListExpands(sender.Level(node), kDepth);
        };
        tree.Loaded();
        tree.SetRoot("/home/u/top");
        tree.ExpandAll();
        context.rootPath = "/home/u/top";
        context.depth = kDepth;
        context.filter = "*.*";
    }

    NodeId Node(const std::string& path) const {
        for (const NodeId n : PreOrder(tree))
            if (tree.Item(n).ParsingPath() == path)
                return n;
        return kNoNode;
    }
};

struct UnreadCase {
    const char* path;   // below the root
    const char* unread; // as every form words it; "" for a folder read
};
const UnreadCase kCases[] = {
    {"empty", ""},
    {"gone", "vanished"},
    {"locked", "Permission denied"},
    {"stuck", "no answer"},
    {"sub/back", "leads back to /home/u/top"},
    {"sub/deeper", "below the depth limit"},
    {"sub/out", "leads back to /home/u"},
};

TEST_F(UnreadTest, TheWalkKeepsWhyEachFolderWasNotRead) {
    const std::pair<const char*, FolderRead> expected[] = {
        {"empty", FolderRead::kRead},         {"gone", FolderRead::kVanished},
        {"locked", FolderRead::kError},       {"stuck", FolderRead::kNoAnswer},
        {"sub/back", FolderRead::kLeadsBack}, {"sub/deeper", FolderRead::kNotOpened},
    };
    for (const auto& [path, read] : expected) {
        const NodeId n = Node("/home/u/top/" + std::string(path));
        ASSERT_NE(n, kNoNode) << path;
        EXPECT_EQ(tree.ReadState(n), read) << path;
        EXPECT_EQ(tree.ChildCount(n), 0u) << path;
    }
    EXPECT_EQ(tree.ReadState(Node("/home/u/top/sub")), FolderRead::kRead);
    EXPECT_EQ(tree.ReadDetail(Node("/home/u/top/locked")), EACCES);
    EXPECT_EQ(tree.ReadDetail(Node("/home/u/top/sub/back")), 2u);
}

TEST_F(UnreadTest, JsonCsvTreeLinesAndMarkdownTellEachReasonAndLeaveAnEmptyFolderPlain) {
    ASSERT_TRUE(Made());
    const std::string json = Written(tree, ListingForm::kJson, context);
    const std::string csv = Written(tree, ListingForm::kCsv, context);
    const std::string lines = Written(tree, ListingForm::kTreeLines, context);
    const std::string markdown = Written(tree, ListingForm::kMarkdown, context);
    Save("l.json", json);
    Save("l.csv", csv);
    Save("l.md", markdown);
    const int status = RunProgram({"cmark", "--to", "xml", PathOf("l.md")}, PathOf("l.xml"));
    ASSERT_EQ(status, 0) << (status == 127 ? "cmark is not installed" : "cmark failed");
    const auto jsonRows = ReadBack("json", "l.json");
    const auto csvRows = ReadBack("csv", "l.csv");
    const auto markdownItems = ReadBack("cmark-xml", "l.xml");
    // The record's settings first, its totals last.
    ASSERT_EQ(jsonRows.size(), tree.NodeCount() + 2) << json;
    EXPECT_EQ(jsonRows.back(), "totals\t8\t1\t0\t9\t5");
    ASSERT_EQ(csvRows.size(), tree.NodeCount()) << csv;
    ASSERT_EQ(markdownItems.size(), tree.NodeCount()) << markdown;

    const auto lastField = [](const std::string& row) { return row.substr(row.rfind('\t') + 1); };
    const auto at = [&](const std::string& path) {
        const auto nodes = PreOrder(tree);
        const NodeId n = Node("/home/u/top/" + path);
        return static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), n) - nodes.begin());
    };
    for (const UnreadCase& c : kCases) {
        SCOPED_TRACE(c.path);
        const std::size_t i = at(c.path);
        const std::string unread = *c.unread != '\0' ? c.unread : "-";
        // JSON: "unread" only on such a folder, beside an empty "children".
        EXPECT_EQ(lastField(jsonRows[i + 1]), unread);
        // CSV: the column "unread", before the target.
        const std::string csvRow = csvRows[i].substr(0, csvRows[i].rfind('\t'));
        EXPECT_EQ(lastField(csvRow), unread);
        const std::string name = std::string(c.path).substr(std::string(c.path).rfind('/') + 1);
        const std::string marked =
            *c.unread != '\0' ? "  [not read: " + std::string(c.unread) + "]" : "";
        EXPECT_NE(lines.find(" " + name + marked + "\n"), std::string::npos) << lines;
        // Markdown: the same words, read back by cmark as plain text after the name.
        const std::string shown =
            name + "/" + (*c.unread != '\0' ? " [not read: " + std::string(c.unread) + "]" : "");
        EXPECT_EQ(markdownItems[i].substr(markdownItems[i].find('\t') + 1), Hex(shown));
    }
    // Nothing else is marked: files and folders read.
    EXPECT_EQ(Count(json, "\"unread\":\""), 6u);
    EXPECT_EQ(Count(lines, "[not read: "), 6u);
    EXPECT_EQ(Count(markdown, "\\[not read\\: "), 6u);
}

TEST_F(UnreadTest, ThePlainListingKeepsItsBytes) {
    std::string plain;
    WriteListing(tree, [&](std::string_view line) { plain.append(line); });
    EXPECT_EQ(plain, "top\r\n\tempty\r\n\tfile.txt\r\n\tgone\r\n\tlocked\r\n\tstuck\r\n\tsub\r\n"
                     "\t\tback\r\n\t\tdeeper\r\n\t\tout\r\n");
    EXPECT_EQ(Written(tree, ListingForm::kText, context), plain);
}

TEST_F(UnreadTest, TheTotalsCountTheFoldersNotReadButThoseBelowTheDepth) {
    const ListingTotals totals =
        WriteForm(tree, ListingForm::kCsv, context, {}, [](std::string_view) {});
    // gone, locked, stuck and the two links back; not deeper, kept closed by the depth.
    EXPECT_EQ(totals.unread, 5u);
    EXPECT_EQ(totals.unknown, tree.NodeCount() - 1);
}

TEST(UnreadWalkTest, AFolderWhoseWaitIsStoppedHasNoAnswerAndThoseNotReachedSaySo) {
    // The wait for a folder's answer ended by the user's Stop: that folder did not answer, and
    // its sibling before it, which holds items, was never opened.
    struct Stopped {};
    FakeNamespace ns;
    const auto top = ns.AddFolder(FakeNamespace::kDesktop, "top");
    ns.AddTree(top, {"a/x", "b/y", "c/z"});
    ns.onHasItems = [](const FakeNamespace::Entry& entry) {
        if (entry.name == "b")
            throw Stopped();
    };
    FolderTree tree(ns);
    tree.SetObjectTypes(otFolders | otNonFolders);
    tree.SetRoot(ns.ParsingPathOf(top));
    EXPECT_THROW(tree.Loaded(), Stopped);
    ASSERT_EQ(tree.ChildCount(tree.TopNode()), 2u);
    const NodeId a = tree.Child(tree.TopNode(), 0);
    const NodeId b = tree.Child(tree.TopNode(), 1);
    EXPECT_EQ(tree.ReadState(a), FolderRead::kRead);
    EXPECT_EQ(tree.ReadState(b), FolderRead::kNoAnswer);
    const std::string json = Written(tree, ListingForm::kJson, {});
    EXPECT_NE(json.find("\"name\":\"a\",\"bytes\":\"61\",\"kind\":\"folder\",\"size\":null,"
                        "\"modified\":null,\"state\":\"no answer\",\"unread\":\"not reached before "
                        "the stop\",\"children\":[]}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"unread\":\"no answer\",\"children\":[]}"), std::string::npos) << json;
}

} // namespace
