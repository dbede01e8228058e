/*
 * Builds a synthetic pane of folders and files, writes it as a web page and times that page
 * through a Python script. MakeTree fills the fake namespace, the folder tree expands it, and
 * WriteForm sends the page to disk in pieces, taking sizes and dates from Details. Names and
 * details derive from serial and node numbers alone, with no random source or clock, so equal node
 * counts give comparable runs.
 */
#include "PageBench.h"

#include "BenchSupport.h"
#include "FakeNamespace.h"
#include "FolderTree.h"
#include "ListingForms.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ravelmark::bench {

namespace {

constexpr int kSubFolders = 10;
constexpr int kFiles = 40;
constexpr const char* kStems[] = {"report",
                                  "photo",
                                  "notes",
                                  "invoice",
                                  "track",
                                  "draft",
                                  "scan",
                                  "backup",
                                  "r\xC3\xA9sum\xC3\xA9",
                                  "\xE6\x97\xA5\xE8\xA8\x98"};
constexpr const char* kExtensions[] = {".txt", ".jpg", ".pdf", ".cpp", ".mp3", ".odt", ".png"};

// A file name in 20 looks for this: the search that finds many.
constexpr const char* kCommonQuery = "photo";

// The SplitMix64 step: neighbouring node numbers give unrelated values, and one number gives the
// same value in each run. It relies on unsigned wrap-around.
std::uint64_t Mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// Folders of ten sub-folders and forty files, filled level by level until the pane holds
// `nodes` nodes, its root included. Returns the name of a file deep in it, for a search that
// finds few.
std::string MakeTree(FakeNamespace& ns, std::uint64_t nodes) {
    const auto root = ns.AddFolder(FakeNamespace::kDesktop, "pane");
    ns[root].parsing = "/bench/pane";
    std::deque<FakeNamespace::ItemId> folders{root};
    // Counts the root as the first node and doubles as the next entry's serial, which keeps names
    // unique.
    std::uint64_t made = 1;
    std::string last;
    while (made < nodes && !folders.empty()) {
        const auto folder = folders.front();
        folders.pop_front();
        // Both loops test the total, so the tree can stop mid-folder. With 120 nodes the root
        // takes folders 1 to 10 and files 11 to 50, folder-1 takes 51 to 100, and folder-2 ends at
        // file 119.
        for (int i = 0; i < kSubFolders && made < nodes; ++i, ++made)
            folders.push_back(ns.AddFolder(folder, "folder-" + std::to_string(made)));
        for (int i = 0; i < kFiles && made < nodes; ++i, ++made) {
            // The division makes the extension change more slowly than the stem: 11 gives
            // photo-11.txt, 21 gives photo-21.jpg.
            last = std::string(kStems[made % std::size(kStems)]) + "-" + std::to_string(made) +
                   kExtensions[(made / 16) % std::size(kExtensions)];
            ns.AddFile(folder, last);
        }
    }
    // Empty for 11 nodes or fewer, as the root and its ten folders use them up before a file is
    // made.
    return last;
}

// Sizes up to 8 MiB and dates over six years, one item in a thousand gone since the walk.
void Details(const FolderTree& tree, std::span<const NodeId> nodes, std::span<ItemDetails> out) {
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const std::uint64_t h = Mixed(nodes[k]);
        ItemDetails& d = out[k];
        if (h % 1000 == 0) {
            // The other fields keep what the caller put there.
            d.state = DetailsState::kVanished;
            continue;
        }
        d.state = DetailsState::kKnown;
        const bool folder = tree.Item(nodes[k]).IsFolder();
        d.kind = folder ? ItemKind::kFolder : ItemKind::kFile;
        d.size = folder ? 4096 : h % (8u << 20);
        // The size uses the low 23 bits of the hash and the date those from bit 24 up, so the two
        // do not move together. The latest date, 1699999999, stays just before the page's
        // listedAt.
        d.modified = 1500000000 + static_cast<std::int64_t>((h >> 24) % 200000000);
        d.utcOffset = 3600;
    }
}

} // namespace

void BenchWebPage(std::uint64_t nodes, const std::string& runDir) {
    std::printf("\nthe web page of a pane of %llu nodes (folders of %d folders and %d files)\n",
                static_cast<unsigned long long>(nodes), kSubFolders, kFiles);
    std::fflush(stdout);
    auto t0 = Clock::now();
    FakeNamespace ns;
    const std::string rareQuery = MakeTree(ns, nodes);
    FolderTree tree(ns);
    tree.SetObjectTypes(otFolders | otNonFolders);
    // The fake namespace logs every question; nobody reads the log here.
    tree.OnProgress = [&ns](FolderTree&, const TShellFolder&) { ns.log.clear(); };
    tree.Loaded();
    tree.SetRoot("/bench/pane");
    tree.ExpandAll();
    ns.log.clear();
    std::printf("  pane of %zu nodes made in %.1f s\n", tree.NodeCount(),
                Seconds(t0, Clock::now()));

    const std::string page = runDir + "/pane.html";
    ListingContext context;
    context.rootPath = "/bench/pane";
    context.depth = 12;
    context.filter = "*.*";
    context.listedAt = 1700000000;
    context.listedAtOffset = 3600;
    t0 = Clock::now();
    {
        // This scope closes the file before its size is read and the browser opens it.
        std::ofstream out(page, std::ios::binary);
        WriteForm(tree, ListingForm::kWebPage, context, Details, [&out](std::string_view bytes) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        });
        // A failed earlier write leaves the stream in error, so this one check covers them all.
        if (!out.flush())
            throw std::runtime_error("cannot write " + page);
    }
    const double written = Seconds(t0, Clock::now());
    std::printf("  page: %.1f MB (%.1f bytes a node), written in %.2f s\n",
                double(std::filesystem::file_size(page)) / 1e6,
                double(std::filesystem::file_size(page)) / double(tree.NodeCount()), written);
    std::fflush(stdout);

    const auto run = Run({RAVELMARK_SELENIUM_PYTHON, RAVELMARK_PAGE_TIMING, page, rareQuery,
                          kCommonQuery, rareQuery},
                         "");
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        std::printf("  %s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace ravelmark::bench
