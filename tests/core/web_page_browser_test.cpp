// The web page form in a real browser: headless Chromium, driven by web_page_check.py, opens the
// page from disk and reads back the tree, its details, the header and the search as a reader
// sees them, and that no name ran as markup or script nor fetched anything.

#include "WebPageTest.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// A temporary folder, removed with what it holds when the test ends.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ravelmark-web-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path;
};

struct BrowserRun {
    std::string output;
    int status = -1;
    // "== name" starts a section; each line after it is its tab-separated fields.
    std::map<std::string, std::vector<std::vector<std::string>>> sections;

    const std::vector<std::vector<std::string>>& operator[](const std::string& name) const {
        static const std::vector<std::vector<std::string>> none;
        const auto found = sections.find(name);
        return found != sections.end() ? found->second : none;
    }
};

std::string Quoted(const std::string& arg) {
    std::string quoted = "'";
    for (const char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

BrowserRun RunBrowser(const std::vector<std::string>& args) {
    std::string command =
        Quoted(RAVELMARK_SELENIUM_PYTHON) + " " + Quoted(RAVELMARK_WEB_PAGE_CHECK);
    for (const auto& arg : args)
        command += " " + Quoted(arg);
    command += " 2>&1";
    BrowserRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> chunk{};
    for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
        run.output.append(chunk.data(), got);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(run.output);
    std::vector<std::vector<std::string>>* section = nullptr;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("== ")) {
            section = &run.sections[line.substr(3)];
            continue;
        }
        if (section == nullptr)
            continue;
        std::vector<std::string> fields;
        std::size_t at = 0;
        for (auto tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', at)) {
            fields.push_back(line.substr(at, tab - at));
            at = tab + 1;
        }
        fields.push_back(line.substr(at));
        section->push_back(std::move(fields));
    }
    return run;
}

// The level and name of each row shown.
std::vector<std::string> Shown(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> shown;
    for (const auto& row : rows)
        shown.push_back(row.at(0) + " " + row.at(1));
    return shown;
}

// The row named `name`: level, name, target, items, size, size's tooltip, date, "hit", why not
// read, special kind.
std::vector<std::string> RowNamed(const std::vector<std::vector<std::string>>& rows,
                                  const std::string& name) {
    for (const auto& row : rows) {
        if (row.at(1) == name)
            return row;
    }
    return {};
}

TEST_F(WebPageTest, BrowserShowsNamesAsTextWithTheirDetailsAndFindsThem) {
    const TempDir dir;
    const auto pagePath = (dir.path / "listed.html").string();
    const auto emptyPath = (dir.path / "empty.html").string();
    const std::string page = Page(tree);
    std::ofstream(pagePath, std::ios::binary) << page;
    FolderTree empty(ns);
    const std::string emptyPage = Page(empty);
    std::ofstream(emptyPath, std::ios::binary) << emptyPage;

    const BrowserRun run =
        RunBrowser({pagePath, "open=b", "search=deep", "reveal=0", "search=SCRIPT", "open=many",
                    "more=many", "search=item-1099", "reveal=0", "open=a", "page=" + emptyPath});
    ASSERT_EQ(run.status, 0) << run.output;
    SCOPED_TRACE(run.output);

    const std::string fffd = "\xEF\xBF\xBD";
    // The root and its children, and the children of those: the first two levels are open.
    std::vector<std::string> shown = {"0 listed",
                                      "1 " + kBreakout,
                                      "1 " + kQuotes,
                                      "1 " + kHostile,
                                      "1 " + kImgPayload,
                                      "1 a",
                                      "2 " + kComment,
                                      "2 a-file.txt",
                                      "2 b",
                                      "1 bad" + fffd + "byte",
                                      "1 linked",
                                      "2 t.txt",
                                      "1 " + kLong,
                                      "1 shortcut",
                                      "1 tab?here",
                                      "1 " + kAttribute,
                                      "1 " + kEmoji,
                                      "2 inside.txt",
                                      "2 many"};
    const auto& loaded = run["rows loaded"];
    EXPECT_EQ(Shown(loaded), shown);
    struct RowCase {
        std::string name;
        std::vector<std::string> cells; // target, items, size, size's tooltip, date
    };
    const RowCase rowCases[] = {
        // 1,234,567 bytes, 2023-11-14 22:13:20 UTC at +01:00.
        {kQuotes, {"", "", "1.18 MiB", "1,234,567 bytes", "2023-11-14 23:13:20"}},
        {kHostile, {"", "", "100 B", "100 bytes", "2020-09-13 12:26:40"}},
        {"bad" + fffd + "byte", {"", "", "", "", "vanished"}},
        {kLong, {"", "", "", "", "no answer"}},
        {"tab?here", {"", "", "", "", "unreadable"}},
        // A followed link: the folder, its control byte shown as in names.
        {"linked",
         {"\xE2\x86\x92 ../else?where", "1", "100 B", "100 bytes in the items below",
          "2020-09-13 12:26:40"}},
        {"shortcut", {"", "", "11 B", "11 bytes", "2020-09-13 12:26:40"}},
        // <!--<script>, a-file.txt, b, b-file.txt, c, deep.txt: 100 + 100 + 4,096 + 100 + 4,096
        // + 2,048 bytes.
        {"a", {"", "6", "10.3 KiB", "10,540 bytes in the items below", "2020-09-13 12:26:40"}},
        // Every node below: the sizes known, as the header's total.
        {"listed",
         {"", "1,121", "1.20 MiB", "1,255,122 bytes in the items below", "2020-09-13 12:26:40"}},
    };
    for (const auto& c : rowCases) {
        const auto row = RowNamed(loaded, c.name);
        ASSERT_EQ(row.size(), 10u) << c.name;
        EXPECT_EQ(std::vector<std::string>(row.begin() + 2, row.begin() + 7), c.cells) << c.name;
    }

    // 6 folders and 1,115 files below the root: 4 × 4,096, a link's 12 and 100 for the folders;
    // 1,100 × 1 byte, 9 × 100 bytes, and 1,234,567, 11 and 2,048 for the files, 3 of which have
    // no details.
    EXPECT_EQ(run["facts loaded"],
              (std::vector<std::vector<std::string>>{
                  {"title", "listed"},
                  {"document-title", "listed \xE2\x80\x94 folder listing"},
                  {"fact", "Folder", "/home/u/listed"},
                  {"fact", "Depth", "12"},
                  {"fact", "File types", "*.*"},
                  {"fact", "Listed", "2023-11-14 23:13:20 +01:00"},
                  {"fact", "Folders", "6"},
                  {"fact", "Files", "1,115"},
                  {"fact", "Size", "1.20 MiB (1,255,122 bytes)"},
                  {"fact", "Without details", "3 items whose size and date were not read"}}));

    // Opening a folder of the second level shows the third, its own folders closed.
    const auto b = std::find(shown.begin(), shown.end(), "2 b");
    shown.insert(b + 1, {"3 b-file.txt", "3 c"});
    EXPECT_EQ(Shown(run["rows open b"]), shown);

    // The search gives the item with its path, size and date; choosing it opens its folders.
    EXPECT_EQ(run["search deep"],
              (std::vector<std::vector<std::string>>{{"count", "1 item found."},
                                                     // 2017-07-14 02:40:00 UTC at -05:00.
                                                     {"result", "a/b/c/deep.txt", "", "2.00 KiB",
                                                      "2,048 bytes", "2017-07-13 21:40:00"}}));
    const auto deep = RowNamed(run["rows reveal deep"], "deep.txt");
    ASSERT_EQ(deep.size(), 10u);
    EXPECT_EQ(deep[0], "4");
    EXPECT_EQ(deep[7], "hit");
    // Without regard to case; the names found shown as they are.
    EXPECT_EQ(run["search SCRIPT"],
              (std::vector<std::vector<std::string>>{
                  {"count", "2 items found."},
                  {"result", kHostile, "", "100 B", "100 bytes", "2020-09-13 12:26:40"},
                  {"result", "a/" + kComment, "", "100 B", "100 bytes", "2020-09-13 12:26:40"}}));
    // A folder of many items shows them 500 at a time, and all up to the one a search found.
    const auto items = [](const std::vector<std::vector<std::string>>& rows) {
        return std::count_if(rows.begin(), rows.end(), [](const auto& row) {
            return row.at(0) == "3" && row.at(1).starts_with("item-");
        });
    };
    const std::vector<std::string> more500 = {"more", "Show 500 more (600 not shown)"};
    const std::vector<std::string> more100 = {"more", "Show 100 more (100 not shown)"};
    EXPECT_EQ(items(run["rows open many"]), 500);
    EXPECT_EQ(run["rows open many"].back(), more500);
    EXPECT_EQ(items(run["rows more many"]), 1000);
    EXPECT_EQ(run["rows more many"].back(), more100);
    EXPECT_EQ(run["search item-1099"],
              (std::vector<std::vector<std::string>>{{"count", "1 item found."},
                                                     {"result", kEmoji + "/many/item-1099", "",
                                                      "1 B", "1 byte", "2020-09-13 12:26:40"}}));
    const auto& revealed = run["rows reveal item-1099"];
    EXPECT_EQ(items(revealed), 1100);
    EXPECT_EQ(RowNamed(revealed, "item-1099").at(7), "hit");
    EXPECT_EQ(std::count_if(revealed.begin(), revealed.end(),
                            [](const auto& row) { return row.at(0) == "more"; }),
              0);

    // Closing a folder hides everything below it.
    const auto closed = Shown(run["rows open a"]);
    EXPECT_NE(std::find(closed.begin(), closed.end(), "1 a"), closed.end());
    EXPECT_EQ(std::find(closed.begin(), closed.end(), "2 b"), closed.end());
    EXPECT_EQ(std::find(closed.begin(), closed.end(), "4 deep.txt"), closed.end());

    // No name made markup or ran: no image, the payloads' global unset, no alert, nothing
    // fetched, no error. The script elements are those written.
    for (const auto& [path, text] : {std::pair{pagePath, page}, std::pair{emptyPath, emptyPage}}) {
        EXPECT_EQ(run["safety " + path], (std::vector<std::vector<std::string>>{
                                             {"images", "0"},
                                             {"scripts", std::to_string(Count(text, "<script"))},
                                             {"pwned", "undefined"},
                                             {"resources", "0"},
                                             {"external", "0"},
                                             {"busy", "false"},
                                             {"alert", "none"}}))
            << path;
    }

    EXPECT_EQ(run["rows page " + emptyPath].size(), 0u);
    const auto& emptyFacts = run["facts page " + emptyPath];
    EXPECT_NE(std::find(emptyFacts.begin(), emptyFacts.end(),
                        std::vector<std::string>{"empty", "The listing holds no items."}),
              emptyFacts.end());
    EXPECT_NE(std::find(emptyFacts.begin(), emptyFacts.end(),
                        std::vector<std::string>{"fact", "Files", "0"}),
              emptyFacts.end());
}

// Folders not read, told apart from an empty one; special files named; a file with two names
// and a folder reached again through a followed link counted once in the totals.
TEST(WebPageKindsTest, BrowserTellsFoldersNotReadKindsAndCountsEachFileOnce) {
    FakeNamespace ns;
    const auto root = ns.AddFolder(FakeNamespace::kDesktop, "kinds");
    ns[root].parsing = "/home/u/kinds";
    ns.AddTree(root, {"empty/", "gone/x", "locked/x", "stuck/x", "back/", "deep/more/x.txt",
                      "via/more/x.txt", "pipe", "sock", "tty", "disk", "a.txt", "b.txt", "to-file",
                      "dangling"});
    ns[ns.Find("/home/u/kinds/gone")].failure = {ReadFailure::kVanished, 0};
    ns[ns.Find("/home/u/kinds/locked")].failure = {ReadFailure::kError, EACCES};
    ns[ns.Find("/home/u/kinds/stuck")].failure = {ReadFailure::kNoAnswer, 0};
    ns[ns.Find("/home/u/kinds/back")].leadsBackUp = 1;
    FolderTree tree(ns);
    tree.SetObjectTypes(otFolders | otNonFolders);
    tree.OnExpanding = [](FolderTree& sender, NodeId node, bool& allow) {
        allow = sender.Level(node) <= 1; // three levels
    };
    tree.Loaded();
    tree.SetRoot("/home/u/kinds");
    tree.ExpandAll();

    const auto with = [](ItemDetails d, std::uint64_t device, std::uint64_t inode,
                         std::uint32_t links = 1) {
        d.device = device;
        d.inode = inode;
        d.links = links;
        return d;
    };
    std::map<std::string, ItemDetails> details;
    std::uint64_t inode = 100;
    for (const char* folder : {"kinds", "empty", "gone", "locked", "stuck", "deep"})
        details[folder] = with(Known(4096, 1600000000, 0, ItemKind::kFolder), 1, ++inode);
    details["back"] =
        with(Known(10, 1600000000, 0, ItemKind::kFolder, "."), 1, details["kinds"].inode);
    details["via"] =
        with(Known(12, 1600000000, 0, ItemKind::kFolder, "deep"), 1, details["deep"].inode);
    details["more"] = with(Known(4096, 1600000000, 0, ItemKind::kFolder), 1, 90);
    details["pipe"] = Known(0, 1600000000, 0, ItemKind::kFifo);
    details["sock"] = Known(0, 1600000000, 0, ItemKind::kSocket);
    details["tty"] = Known(0, 1600000000, 0, ItemKind::kCharDevice);
    details["disk"] = Known(0, 1600000000, 0, ItemKind::kBlockDevice);
    details["a.txt"] = with(Known(1000, 1600000000), 1, 50, 2);
    details["b.txt"] = with(Known(1000, 1600000000), 1, 50, 2);
    details["to-file"] = Known(5, 1600000000, 0, ItemKind::kLink, "a.txt");
    details["dangling"] = Known(7, 1600000000, 0, ItemKind::kLink, "nowhere");
    ListingContext context;
    context.rootPath = "/home/u/kinds";
    context.depth = 3;
    context.filter = "*.*";
    context.listedAt = 1700000000;
    std::string page;
    const ListingTotals totals = WriteForm(
        tree, ListingForm::kWebPage, context,
        [&](const FolderTree& t, std::span<const NodeId> nodes, std::span<ItemDetails> out) {
            for (std::size_t k = 0; k < nodes.size(); ++k)
                out[k] = details.at(std::string(t.Item(nodes[k]).RelativeId()));
        },
        [&](std::string_view bytes) { page.append(bytes); });
    // Six folders of 4,096 bytes, the two links' own 10 and 12, a.txt once, the links to files;
    // not b.txt, the same file, nor via/more, deep/more reached again.
    EXPECT_EQ(totals.bytes, 6u * 4096 + 10 + 12 + 1000 + 5 + 7);
    EXPECT_EQ(totals.unread, 4u); // gone, locked, stuck, back; not deep/more, nor via/more

    const TempDir dir;
    const auto pagePath = (dir.path / "kinds.html").string();
    std::ofstream(pagePath, std::ios::binary) << page;
    const BrowserRun run = RunBrowser({pagePath, "search=more"});
    ASSERT_EQ(run.status, 0) << run.output;
    SCOPED_TRACE(run.output);
    const auto& rows = run["rows loaded"];
    struct RowCase {
        std::string name;
        std::vector<std::string> cells; // target, items, size, tooltip, date, hit, unread, kind
    };
    const std::string date = "2020-09-13 12:26:40";
    const RowCase cases[] = {
        {"kinds", {"", "17", "25.0 KiB", "25,610 bytes in the items below", date, "", "", ""}},
        {"empty", {"", "0", "0 B", "0 bytes in the items below", date, "", "", ""}},
        {"gone", {"", "", "", "", date, "", "[not read: vanished]", ""}},
        {"locked", {"", "", "", "", date, "", "[not read: Permission denied]", ""}},
        {"stuck", {"", "", "", "", date, "", "[not read: no answer]", ""}},
        {"back",
         {"\xE2\x86\x92 .", "", "", "", date, "", "[not read: leads back to /home/u/kinds]", ""}},
        {"via", {"\xE2\x86\x92 deep", "1", "0 B", "0 bytes in the items below", date, "", "", ""}},
        {"deep", {"", "1", "4.00 KiB", "4,096 bytes in the items below", date, "", "", ""}},
        {"pipe", {"", "", "0 B", "0 bytes", date, "", "", "(named pipe)"}},
        {"sock", {"", "", "0 B", "0 bytes", date, "", "", "(socket)"}},
        {"tty", {"", "", "0 B", "0 bytes", date, "", "", "(character device)"}},
        {"disk", {"", "", "0 B", "0 bytes", date, "", "", "(block device)"}},
        {"b.txt", {"", "", "1000 B", "1,000 bytes", date, "", "", ""}},
        {"to-file", {"\xE2\x86\x92 a.txt", "", "5 B", "5 bytes", date, "", "", ""}},
        {"dangling", {"\xE2\x86\x92 nowhere", "", "7 B", "7 bytes", date, "", "", ""}},
    };
    for (const auto& c : cases) {
        const auto row = RowNamed(rows, c.name);
        ASSERT_EQ(row.size(), 10u) << c.name;
        EXPECT_EQ(std::vector<std::string>(row.begin() + 2, row.end()), c.cells) << c.name;
    }
    const auto& facts = run["facts loaded"];
    for (const std::vector<std::string>& fact :
         {std::vector<std::string>{"fact", "Size", "25.0 KiB (25,610 bytes)"},
          std::vector<std::string>{"fact", "Not read", "4 folders that could not be read"}})
        EXPECT_NE(std::find(facts.begin(), facts.end(), fact), facts.end()) << fact[1];
    // The search's results say it too.
    EXPECT_EQ(run["search more"],
              (std::vector<std::vector<std::string>>{
                  {"count", "2 items found."},
                  {"result", "deep/more", "", "", "", date, "[not read: below the depth limit]"},
                  {"result", "via/more", "", "", "", date, "[not read: below the depth limit]"}}));
}

// Names that look alike are found alike, whatever their case, compatibility form or accents;
// a name's bidirectional controls and edge spaces are visible marks and cannot reorder it.
TEST(WebPageNamesTest, BrowserFindsNamesAlikeAndShowsTheirControlsAndSpaces) {
    FakeNamespace ns;
    const auto root = ns.AddFolder(FakeNamespace::kDesktop, "names");
    ns[root].parsing = "/home/u/names";
    const std::string composed = "Caf\xC3\xA9 composed";
    const std::string decomposed = "Cafe\xCC\x81 decomposed";
    const std::string istanbul = "\xC4\xB0stanbul";
    const std::string ligature = "\xEF\xAC\x80 ligature";
    const std::string evil = "evil\xE2\x80\xAEtxt.exe";
    for (const std::string& name : {composed, decomposed, istanbul, ligature, evil,
                                    std::string("  spaced  "), std::string("plain")})
        ns.AddFile(root, name);
    FolderTree tree(ns);
    tree.SetObjectTypes(otFolders | otNonFolders);
    tree.Loaded();
    tree.SetRoot("/home/u/names");
    tree.ExpandAll();
    ListingContext context;
    context.rootPath = "/home/u/names";
    std::string page;
    WriteForm(
        tree, ListingForm::kWebPage, context,
        [](const FolderTree&, std::span<const NodeId> nodes, std::span<ItemDetails> out) {
            for (std::size_t k = 0; k < nodes.size(); ++k)
                out[k] = Known(1, 1600000000);
        },
        [&](std::string_view bytes) { page.append(bytes); });
    const TempDir dir;
    const auto pagePath = (dir.path / "names.html").string();
    std::ofstream(pagePath, std::ios::binary) << page;

    const std::string shownEvil = "evilRLOtxt.exe";
    const std::string shownSpaced = "\xE2\x90\xA3\xE2\x90\xA3spaced\xE2\x90\xA3\xE2\x90\xA3";
    const BrowserRun run =
        RunBrowser({pagePath, "search=cafe", "search=CAF\xC3\x89", "search=istanbul", "search=ff",
                    "search=EXE", "layout=" + shownEvil, "layout=" + shownSpaced, "layout=plain"});
    ASSERT_EQ(run.status, 0) << run.output;
    SCOPED_TRACE(run.output);
    const auto paths = [&](const std::string& query) {
        std::vector<std::string> found;
        for (const auto& line : run["search " + query])
            found.push_back(line.at(0) == "count" ? line.at(1) : line.at(1));
        return found;
    };
    EXPECT_EQ(paths("cafe"), (std::vector<std::string>{"2 items found.", decomposed, composed}));
    EXPECT_EQ(paths("CAF\xC3\x89"),
              (std::vector<std::string>{"2 items found.", decomposed, composed}));
    EXPECT_EQ(paths("istanbul"), (std::vector<std::string>{"1 item found.", istanbul}));
    EXPECT_EQ(paths("ff"), (std::vector<std::string>{"1 item found.", ligature}));
    EXPECT_EQ(paths("EXE"), (std::vector<std::string>{"1 item found.", shownEvil}));
    // Isolated, no control left acting, the pieces in the order of the text: "evil", the mark,
    // "txt.exe"; two marks, the name, two marks.
    EXPECT_EQ(run["layout " + shownEvil],
              (std::vector<std::vector<std::string>>{{"bdi", "0", "left to right", "3"}}));
    EXPECT_EQ(run["layout " + shownSpaced],
              (std::vector<std::vector<std::string>>{{"bdi", "0", "left to right", "5"}}));
    EXPECT_EQ(run["layout plain"],
              (std::vector<std::vector<std::string>>{{"bdi", "0", "left to right", "1"}}));
    EXPECT_EQ(RowNamed(run["rows loaded"], shownEvil).at(1), shownEvil);
}

} // namespace
