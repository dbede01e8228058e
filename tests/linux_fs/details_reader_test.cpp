// Sizes and dates for the listing forms: each item of a real pane asked without following links,
// its kind as the forms name it, and items that vanished since the walk; a folder's items spread
// over several readers give the same answers as one.

#include "DetailsReader.h"
#include "LinuxNamespace.h"
#include "ListPaneWalk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace ravelmark;
namespace fs = std::filesystem;

namespace {

class DetailsReaderTest : public ::testing::Test {
protected:
    fs::path root;
    LinuxNamespace ns;
    FolderTree tree{ns};

    void SetUp() override {
        char pattern[] = "/tmp/ravelmark-details-XXXXXX";
        root = ::mkdtemp(pattern);
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.Loaded();
    }
    void TearDown() override {
        ns.ReleaseCache();
        fs::remove_all(root);
    }

    static void Write(const fs::path& p, std::size_t bytes, std::int64_t mtime) {
        std::ofstream(p) << std::string(bytes, 'x');
        const timespec times[2] = {{mtime, 0}, {mtime, 250000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    // Every node's details by its path below the root ("" for the root), read in blocks of
    // `block` nodes.
    std::map<std::string, ItemDetails> Details(std::size_t block) {
        std::vector<NodeId> ids;
        for (NodeId n = tree.TopNode(); n != kNoNode; n = tree.NextInPreOrder(n))
            ids.push_back(n);
        std::vector<ItemDetails> out(ids.size());
        DetailsReader reader;
        for (std::size_t at = 0; at < ids.size(); at += block) {
            const std::size_t count = std::min(block, ids.size() - at);
            reader.Read(tree, std::span<const NodeId>(ids).subspan(at, count),
                        std::span<ItemDetails>(out).subspan(at, count));
        }
        std::map<std::string, ItemDetails> byPath;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::string path = tree.Item(ids[i]).ParsingPath();
            byPath[path.substr(std::min(path.size(), root.string().size()))] = out[i];
        }
        return byPath;
    }
};

TEST_F(DetailsReaderTest, EachItemIsAskedWithoutFollowingLinks) {
    Write(root / "file.txt", 1234, 1700000000);
    fs::create_directories(root / "folder/inner");
    Write(root / "folder/inner/deep.doc", 7, 1600000000);
    fs::create_symlink("file.txt", root / "to-file");
    fs::create_directory_symlink("folder/inner", root / "to-folder");
    fs::create_symlink("missing", root / "dangling");
    Write(root / "gone.txt", 1, 1700000000);
    fs::create_directories(root / "gone folder");
    Write(root / "gone folder/inside.txt", 1, 1700000000);
    for (int i = 0; i < 700; ++i) // one folder's items shared out over several readers
        Write(root / "folder" / ("f" + std::to_string(i)), static_cast<std::size_t>(i), 1500000000 + i);
    ravelmark::testing::WalkLikeTheListPane(tree, root.string(), 4, "*.*", true);
    fs::remove(root / "gone.txt"); // vanished since the walk listed it
    fs::remove_all(root / "gone folder"); // and a folder with its items

    for (const std::size_t block : {std::size_t{4096}, std::size_t{3}}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const auto d = Details(block);
        ASSERT_TRUE(d.count("/file.txt"));
        EXPECT_EQ(d.at("/file.txt").state, DetailsState::kKnown);
        EXPECT_EQ(d.at("/file.txt").kind, ItemKind::kFile);
        EXPECT_EQ(d.at("/file.txt").size, 1234u);
        EXPECT_EQ(d.at("/file.txt").modified, 1700000000);
        EXPECT_EQ(d.at("/file.txt").modifiedNanos, 250000000u);

        // A link to a file is the link itself: its own size (the length of its text).
        EXPECT_EQ(d.at("/to-file").kind, ItemKind::kLink);
        EXPECT_EQ(d.at("/to-file").size, std::string("file.txt").size());
        EXPECT_EQ(d.at("/dangling").kind, ItemKind::kLink);
        // A link to a folder, which the walk followed, is a folder that names where it leads.
        EXPECT_EQ(d.at("/to-folder").kind, ItemKind::kFolder);
        EXPECT_EQ(d.at("/to-folder").target, "folder/inner");
        EXPECT_EQ(d.at("/to-folder/deep.doc").size, 7u);
        EXPECT_EQ(d.at("").kind, ItemKind::kFolder);
        EXPECT_EQ(d.at("").state, DetailsState::kKnown);

        EXPECT_EQ(d.at("/gone.txt").state, DetailsState::kVanished);
        EXPECT_EQ(d.at("/gone folder").state, DetailsState::kVanished);
        // Its items are not asked one by one: the folder that cannot be opened tells for them.
        EXPECT_EQ(d.at("/gone folder/inside.txt").state, DetailsState::kVanished);
        for (int i = 0; i < 700; ++i) {
            const ItemDetails& f = d.at("/folder/f" + std::to_string(i));
            ASSERT_EQ(f.state, DetailsState::kKnown) << i;
            EXPECT_EQ(f.size, static_cast<std::uint64_t>(i));
            EXPECT_EQ(f.modified, 1500000000 + i);
        }
    }
}

TEST_F(DetailsReaderTest, TheLocalOffsetIsThatOfTheDate) {
    // A zone with summer time: the offset follows the item's date, not the listing's.
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    Write(root / "winter", 1, 1704067200); // 2024-01-01 00:00 UTC
    Write(root / "summer", 1, 1719792000); // 2024-07-01 00:00 UTC
    ravelmark::testing::WalkLikeTheListPane(tree, root.string(), 2, "*.*", true);
    const auto d = Details(4096);
    saved ? ::setenv("TZ", before.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(d.at("/winter").utcOffset, 3600);
    EXPECT_EQ(d.at("/summer").utcOffset, 7200);
}

} // namespace
