// The table for spreadsheets as a spreadsheet opens it: LibreOffice Calc, run headless with a
// profile of the test's own, imports the CSV and saves it in its flat XML, which is read back
// cell by cell. Names that begin like a formula must stay text, shown after one apostrophe, and
// the "modified" column must be dates and times. LibreOffice must be installed (the project's
// scripts install it): without it the test fails.

#include "ListingFormsTest.h"

#include "FormText.h"
#include "RunProgram.h"

#include <algorithm>
#include <fstream>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// The text import as a user who wants dates and formulas sets it up: comma, quote, UTF-8, from
// the first line, English (USA), quoted fields not forced to text, "Detect special numbers" and
// "Evaluate formulas" ticked, the two settings under which a cell could become a date or a
// formula at all.
constexpr const char* kImport = "CSV:44,34,76,1,,1033,false,true,false,false,false,-1,true";

constexpr std::int64_t kDate = 1797519789; // 2026-12-17T15:03:09Z

struct Row {
    const char* path;  // below the dropped folder
    const char* shown; // the path cell as LibreOffice holds it
};

const Row kRows[] = {
    {"=folder,\"x\"", "string:'=folder,\"x\""},
    {"=folder,\"x\"/inside.txt", "string:'=folder,\"x\"/inside.txt"},
    {"-2+3", "string:'-2+3"},
    {"'=x", "string:'=x"}, // not a formula as it stands: kept as it is
    {"@sum(1)", "string:'@sum(1)"},
    {"\tindent", "string:'\tindent"},
    {"+b", "string:'+b"},
    {"=1+1", "string:'=1+1"},
    {"=HYPERLINK(\"http:\\\\evil\";\"x\")", "string:'=HYPERLINK(\"http:\\\\evil\";\"x\")"},
    // Taken for numbers, as the README warns; JSON keeps them exact.
    {"1e5", "float:100000"},
    {"007", "float:7"},
    {"plain name.txt", "string:plain name.txt"},
};

// "string:<text>" as the read-back prints it, the text in hex.
std::string Cell(std::string_view shown) {
    if (!shown.starts_with("string:"))
        return std::string(shown);
    return "string:" + Hex(shown.substr(7));
}

std::string Local(std::int64_t seconds) {
    std::string out;
    AppendSpreadsheetTime(out, seconds, 3600);
    out[10] = 'T';
    return out;
}

TEST(CsvSpreadsheetTest, LibreOfficeShowsFormulaNamesAsTextAfterOneApostropheAndDatesAsDates) {
    FakeNamespace ns;
    std::vector<std::string> names;
    for (const Row& row : kRows) {
        // A folder comes with the file below it.
        const std::string folder = std::string(row.path) + "/";
        if (std::none_of(std::begin(kRows), std::end(kRows), [&](const Row& r) {
                return std::string_view(r.path).starts_with(folder);
            }))
            names.emplace_back(row.path);
    }
    ns.AddTree(ns.AddFolder(FakeNamespace::kDesktop, "sheet"), names);
    FolderTree tree(ns);
    OpenAll(tree, "sheet");
    const DetailsSource details = [](const FolderTree& t, std::span<const NodeId> nodes,
                                     std::span<ItemDetails> out) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            out[i].state = DetailsState::kKnown;
            out[i].kind = t.Item(nodes[i]).HasFolder() ? ItemKind::kFolder : ItemKind::kFile;
            out[i].size = 100 + nodes[i];
            out[i].modified = kDate + static_cast<std::int64_t>(nodes[i]) * 86461;
            out[i].utcOffset = 3600;
        }
    };
    ScratchDir scratch;
    ASSERT_TRUE(scratch.Made());
    scratch.Save("listing.csv", Written(tree, ListingForm::kCsv, {}, details));

    // One soffice at a time, in a profile of its own, which it makes on first use.
    const int status =
        RunProgram({"timeout", "300", "soffice",
                    "-env:UserInstallation=file://" + scratch.PathOf("profile"), "--headless",
                    "--norestore", "--nologo", "--infilter=" + std::string(kImport), "--convert-to",
                    "fods", "--outdir", scratch.PathOf("converted"), scratch.PathOf("listing.csv")},
                   scratch.PathOf("soffice.log"));
    ASSERT_EQ(status, 0) << (status == 127 ? "LibreOffice (soffice) is not installed"
                                           : "soffice failed or took too long");

    std::vector<std::string> expected = {
        Cell("string:path") + "\t" + Cell("string:level") + "\t" + Cell("string:kind") + "\t" +
        Cell("string:size") + "\t" + Cell("string:modified") + "\t" +
        Cell("string:modified_iso8601") + "\t" + Cell("string:state") + "\t" +
        Cell("string:unread") + "\t" + Cell("string:target")};
    const std::vector<NodeId> nodes = PreOrder(tree);
    ASSERT_EQ(nodes.size(), std::size(kRows) + 1);
    for (const NodeId n : nodes) {
        std::string path;
        for (NodeId up = n; up != tree.TopNode(); up = tree.Parent(up))
            path = std::string(tree.Text(up)) + (path.empty() ? "" : "/" + path);
        const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                      [&](const Row& r) { return r.path == path; });
        ASSERT_TRUE(n == tree.TopNode() || row != std::end(kRows)) << path;
        const std::int64_t modified = kDate + static_cast<std::int64_t>(n) * 86461;
        std::string iso;
        AppendIso8601(iso, modified, 3600);
        // No "=" before any cell: no formula anywhere.
        expected.push_back(Cell(n == tree.TopNode() ? "string:." : row->shown) +
                           "\tfloat:" + std::to_string(tree.Level(n)) + "\t" +
                           Cell(tree.Item(n).HasFolder() ? "string:folder" : "string:file") +
                           "\tfloat:" + std::to_string(100 + n) + "\tdate:" + Local(modified) +
                           "\t" + Cell("string:" + iso));
    }
    std::ifstream table(scratch.PathOf("listing.csv"), std::ios::binary);
    EXPECT_EQ(scratch.ReadBack("fods", "converted/listing.fods"), expected) << table.rdbuf();
}

} // namespace
