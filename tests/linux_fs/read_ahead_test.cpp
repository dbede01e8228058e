// The read-ahead thread on temporary trees: the readings it hands over are those a direct read
// gives, the walk reads for itself what the thread has not reached, the thread goes no deeper
// than the walk has gone, never follows a link, and holds nothing once cleared.

#include "ReadAhead.h"
#include "RemoveTree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace ravelmark;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLimit = 256 * 1024;
constexpr std::size_t kBudget = 1024 * 1024;

using State = ReadAheadSlot::State;

class ReadAheadTest : public ::testing::Test {
protected:
    fs::path root;

    void SetUp() override {
        char pattern[] = "/tmp/ravelmark-ahead-XXXXXX";
        root = mkdtemp(pattern);
    }
    void TearDown() override { ravelmark::testing::RemoveAt(AT_FDCWD, root.c_str()); }

    static void Touch(const fs::path& p, const std::string& text = "x") {
        std::ofstream(p) << text;
    }

    // A folder read whole with its descriptor kept, as the walk's own has-items read leaves it.
    static FolderPeek ReadFolder(const fs::path& dir) {
        posix::UniqueFd fd = posix::OpenDirectory(dir.string());
        EXPECT_TRUE(fd.Valid()) << dir;
        std::vector<std::byte> buffer(64 * 1024);
        FolderPeek peek;
        EXPECT_TRUE(ReadPeek(fd.Get(), buffer, kLimit, peek)) << dir;
        peek.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
        return peek;
    }

    // The slot planned for the sub-folder `name` of a reading; null when none was planned.
    static ReadAheadSlot* SlotOf(const FolderPeek& peek, std::string_view name) {
        std::size_t place = 0;
        for (const FolderPeek::Entry& entry : peek.entries) {
            if (entry.type != DT_DIR)
                continue;
            if (peek.Name(entry) == name)
                return place < peek.ahead.size() ? peek.ahead[place].get() : nullptr;
            ++place;
        }
        return nullptr;
    }

    // Waits (up to a generous bound, never asserted as a time) until the slot is read.
    static bool ReadByThread(const ReadAheadSlot& slot) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (slot.state.load() == State::Queued || slot.state.load() == State::Reading) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return slot.state.load() == State::Done;
    }

    static std::vector<std::string> Names(const FolderPeek& peek) {
        std::vector<std::string> out;
        for (const FolderPeek::Entry& entry : peek.entries)
            out.push_back(std::string(peek.Name(entry)) + "/" + std::to_string(entry.type));
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::size_t OpenDescriptors() {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    }
};

TEST_F(ReadAheadTest, HandsOverWhatADirectReadGivesAndSkipsHiddenFoldersUnlessAsked) {
    for (const char* name : {"alpha", "beta", "gamma 10", "gamma 9", ".git", "listed"}) {
        fs::create_directory(root / name);
        Touch(root / name / "file.txt");
        fs::create_directory(root / name / "inner");
    }
    Touch(root / "beta" / ".hidden", "file.txt\n");
    Touch(root / ".hidden", "listed\n");
    Touch(root / "top.txt");

    for (const bool hiddenToo : {false, true}) {
        SCOPED_TRACE(hiddenToo ? "hidden folders too" : "hidden folders left out");
        ReadAhead ahead(kLimit, kBudget, 64);
        FolderPeek top = ReadFolder(root);
        ahead.Promote(top, 0, hiddenToo);
        for (const char* name : {".git", "listed"})
            EXPECT_EQ(SlotOf(top, name) != nullptr, hiddenToo) << name;
        for (const char* name : {"alpha", "beta", "gamma 10", "gamma 9"}) {
            ReadAheadSlot* slot = SlotOf(top, name);
            ASSERT_NE(slot, nullptr) << name;
            ASSERT_TRUE(ReadByThread(*slot)) << name;
            FolderPeek taken;
            ASSERT_TRUE(ahead.Take(*slot, name, taken)) << name;
            const FolderPeek direct = ReadFolder(root / name);
            EXPECT_EQ(Names(taken), Names(direct)) << name;
            EXPECT_EQ(taken.hidden.Contains("file.txt"), direct.hidden.Contains("file.txt"));
            // Kept open, for the questions about its own sub-folder.
            ASSERT_TRUE(taken.fd) << name;
            EXPECT_TRUE(taken.fd->Valid());
            // A reading is handed over once.
            FolderPeek again;
            EXPECT_FALSE(ahead.Take(*slot, name, again));
        }
        ahead.Clear();
    }
}

TEST_F(ReadAheadTest, TheWalkReadsForItselfWhatTheThreadHasNotReachedOrCouldNotRead) {
    for (const char* name : {"a", "b", "c"})
        fs::create_directories(root / name / "inner");
    fs::create_directory(root / "target");
    {
        // With no budget the thread reads nothing: every question falls to the walk.
        ReadAhead ahead(kLimit, 0, 64);
        FolderPeek top = ReadFolder(root);
        ahead.Promote(top, 0, false);
        for (const char* name : {"a", "b", "c"}) {
            ReadAheadSlot* slot = SlotOf(top, name);
            ASSERT_NE(slot, nullptr);
            FolderPeek out;
            EXPECT_FALSE(ahead.Take(*slot, name, out));
            EXPECT_EQ(slot->state.load(), State::Claimed) << "the thread must not read it now";
            EXPECT_TRUE(out.entries.empty());
        }
        ahead.Clear();
    }
    {
        // A folder that became a link, or vanished, after its parent was read is not read
        // through the link: the walk asks again with its own loop check.
        ReadAhead ahead(kLimit, kBudget, 64);
        FolderPeek top = ReadFolder(root);
        fs::remove_all(root / "b");
        fs::create_directory_symlink(root / "target", root / "b");
        fs::remove_all(root / "c");
        ahead.Promote(top, 0, false);
        for (const char* name : {"b", "c"}) {
            ReadAheadSlot* slot = SlotOf(top, name);
            ASSERT_NE(slot, nullptr);
            EXPECT_FALSE(ReadByThread(*slot)) << name;
            EXPECT_EQ(slot->state.load(), State::Failed) << name;
            FolderPeek out;
            EXPECT_FALSE(ahead.Take(*slot, name, out)) << name;
        }
        // A name that does not match the slot is never handed the slot's reading.
        ReadAheadSlot* a = SlotOf(top, "a");
        ASSERT_TRUE(ReadByThread(*a));
        FolderPeek out;
        EXPECT_FALSE(ahead.Take(*a, "b", out));
        EXPECT_TRUE(ahead.Take(*a, "a", out));
        ahead.Clear();
    }
}

TEST_F(ReadAheadTest, RunsAheadOnlyAsDeepAsTheWalkHasGone) {
    // x/x1/x2/x3 and y/y1/y2/y3.
    fs::create_directories(root / "x" / "x1" / "x2" / "x3");
    fs::create_directories(root / "y" / "y1" / "y2" / "y3");
    ReadAhead ahead(kLimit, kBudget, 64);

    FolderPeek top = ReadFolder(root);
    ahead.Promote(top, 0, false);
    auto take = [&](const FolderPeek& parent, const char* name) {
        ReadAheadSlot* slot = SlotOf(parent, name);
        EXPECT_NE(slot, nullptr) << name;
        FolderPeek out;
        if (slot != nullptr) {
            EXPECT_TRUE(ReadByThread(*slot)) << name;
            EXPECT_TRUE(ahead.Take(*slot, name, out)) << name;
        }
        return out;
    };
    // The walk has listed the top only: x is read for its question, x's own sub-folders are not
    // planned, since a walk one level deep never asks about them.
    FolderPeek x = take(top, "x");
    FolderPeek y = take(top, "y");
    EXPECT_TRUE(x.ahead.empty());
    EXPECT_TRUE(y.ahead.empty());

    // The walk goes down x to x2.
    ahead.Promote(x, 1, false);
    FolderPeek x1 = take(x, "x1");
    ahead.Promote(x1, 2, false);
    FolderPeek x2 = take(x1, "x2");
    EXPECT_TRUE(x2.ahead.empty()) << "x3 lies below anything the walk has listed";

    // Now on y: y1 is a level the walk has listed, so the thread reads on into y2 unasked, but
    // not into y3.
    ahead.Promote(y, 1, false);
    FolderPeek y1 = take(y, "y1");
    ASSERT_EQ(y1.ahead.size(), 1u);
    ASSERT_TRUE(ReadByThread(*y1.ahead[0]));
    FolderPeek y2;
    ASSERT_TRUE(ahead.Take(*y1.ahead[0], "y2", y2));
    EXPECT_TRUE(y2.ahead.empty());
    ahead.Clear();
}

TEST_F(ReadAheadTest, HoldsNoMoreDescriptorsThanAllowedAndNoneOnceCleared) {
    for (int i = 0; i < 40; ++i)
        fs::create_directories(root / ("d" + std::to_string(i)) / "inner" / "deeper");
    const std::size_t before = OpenDescriptors();
    for (const std::size_t fdLimit : {16u, 64u}) {
        SCOPED_TRACE("descriptors allowed: " + std::to_string(fdLimit));
        ReadAhead ahead(kLimit, kBudget, fdLimit);
        for (int round = 0; round < 2; ++round) {
            // A walk that has gone deep already (a clear forgets it): every level below the top
            // is read ahead.
            FolderPeek elsewhere;
            ahead.Promote(elsewhere, 10, false);
            FolderPeek top = ReadFolder(root);
            ahead.Promote(top, 0, false);
            std::size_t planned = 0;
            for (const auto& slot : top.ahead) {
                ASSERT_TRUE(ReadByThread(*slot));
                // Only a reading that kept its folder open can have its sub-folders read.
                planned += slot->reading.ahead.size();
            }
            EXPECT_EQ(planned, std::min<std::size_t>(fdLimit, 40));
            // The top's own descriptor, those of the readings not yet taken, and the one folder
            // the thread may be reading meanwhile.
            EXPECT_LE(OpenDescriptors(), before + 2 + fdLimit);
            // Readings taken, readings left, slots still queued: all go with the clear and the
            // readings that own them.
            FolderPeek out;
            EXPECT_TRUE(ahead.Take(*SlotOf(top, "d0"), "d0", out));
            ahead.Clear();
            top = FolderPeek();
            out = FolderPeek();
            EXPECT_EQ(OpenDescriptors(), before) << "round " << round;
        }
    }
}

} // namespace
