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
    static FolderReading ReadFolder(const fs::path& dir) {
        posix::UniqueFd fd = posix::OpenDirectory(dir.string());
        EXPECT_TRUE(fd.Valid()) << dir;
        std::vector<std::byte> buffer(64 * 1024);
        FolderReading reading;
        EXPECT_TRUE(ReadWholeFolder(fd.Get(), buffer, kLimit, reading)) << dir;
        reading.fd = std::make_shared<const posix::UniqueFd>(std::move(fd));
        return reading;
    }

    // Whether the reading holds `name` as a hidden entry.
    static bool Hidden(const FolderReading& reading, std::string_view name) {
        for (const FolderReading::Entry& entry : reading.entries)
            if (reading.Name(entry) == name)
                return entry.hidden;
        return false;
    }

    // The slot planned for the sub-folder `name` of a reading; null when none was planned.
    static ReadAheadSlot* SlotOf(const FolderReading& reading, std::string_view name) {
        std::size_t place = 0;
        for (const FolderReading::Entry& entry : reading.entries) {
            if (entry.type != DT_DIR)
                continue;
            if (reading.Name(entry) == name)
                return place < reading.ahead.size() ? reading.ahead[place].get() : nullptr;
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

    static std::vector<std::string> Names(const FolderReading& reading) {
        std::vector<std::string> out;
        for (const FolderReading::Entry& entry : reading.entries)
            out.push_back(std::string(reading.Name(entry)) + "/" + std::to_string(entry.type));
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
        FolderReading top = ReadFolder(root);
        ahead.Promote(top, 0, hiddenToo);
        for (const char* name : {".git", "listed"})
            EXPECT_EQ(SlotOf(top, name) != nullptr, hiddenToo) << name;
        for (const char* name : {"alpha", "beta", "gamma 10", "gamma 9"}) {
            ReadAheadSlot* slot = SlotOf(top, name);
            ASSERT_NE(slot, nullptr) << name;
            ASSERT_TRUE(ReadByThread(*slot)) << name;
            FolderReading taken;
            ASSERT_TRUE(ahead.Take(*slot, name, taken)) << name;
            const FolderReading direct = ReadFolder(root / name);
            EXPECT_EQ(Names(taken), Names(direct)) << name;
            EXPECT_EQ(Hidden(taken, "file.txt"), Hidden(direct, "file.txt"));
            // Kept open, for the questions about its own sub-folder.
            ASSERT_TRUE(taken.fd) << name;
            EXPECT_TRUE(taken.fd->Valid());
            // A reading is handed over once.
            FolderReading again;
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
        FolderReading top = ReadFolder(root);
        ahead.Promote(top, 0, false);
        for (const char* name : {"a", "b", "c"}) {
            ReadAheadSlot* slot = SlotOf(top, name);
            ASSERT_NE(slot, nullptr);
            FolderReading out;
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
        FolderReading top = ReadFolder(root);
        fs::remove_all(root / "b");
        fs::create_directory_symlink(root / "target", root / "b");
        fs::remove_all(root / "c");
        ahead.Promote(top, 0, false);
        for (const char* name : {"b", "c"}) {
            ReadAheadSlot* slot = SlotOf(top, name);
            ASSERT_NE(slot, nullptr);
            EXPECT_FALSE(ReadByThread(*slot)) << name;
            EXPECT_EQ(slot->state.load(), State::Failed) << name;
            FolderReading out;
            EXPECT_FALSE(ahead.Take(*slot, name, out)) << name;
        }
        // A name that does not match the slot is never handed the slot's reading.
        ReadAheadSlot* a = SlotOf(top, "a");
        ASSERT_TRUE(ReadByThread(*a));
        FolderReading out;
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

    FolderReading top = ReadFolder(root);
    ahead.Promote(top, 0, false);
    auto take = [&](const FolderReading& parent, const char* name) {
        ReadAheadSlot* slot = SlotOf(parent, name);
        EXPECT_NE(slot, nullptr) << name;
        FolderReading out;
        if (slot != nullptr) {
            EXPECT_TRUE(ReadByThread(*slot)) << name;
            EXPECT_TRUE(ahead.Take(*slot, name, out)) << name;
        }
        return out;
    };
    // The walk has listed the top only: x is read for its question, x's own sub-folders are not
    // planned, since a walk one level deep never asks about them.
    FolderReading x = take(top, "x");
    FolderReading y = take(top, "y");
    EXPECT_TRUE(x.ahead.empty());
    EXPECT_TRUE(y.ahead.empty());

    // The walk goes down x to x2.
    ahead.Promote(x, 1, false);
    FolderReading x1 = take(x, "x1");
    ahead.Promote(x1, 2, false);
    FolderReading x2 = take(x1, "x2");
    EXPECT_TRUE(x2.ahead.empty()) << "x3 lies below anything the walk has listed";

    // Now on y: y1 is a level the walk has listed, so the thread reads on into y2 unasked, but
    // not into y3.
    ahead.Promote(y, 1, false);
    FolderReading y1 = take(y, "y1");
    ASSERT_EQ(y1.ahead.size(), 1u);
    ASSERT_TRUE(ReadByThread(*y1.ahead[0]));
    FolderReading y2;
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
            FolderReading elsewhere;
            ahead.Promote(elsewhere, 10, false);
            FolderReading top = ReadFolder(root);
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
            FolderReading out;
            EXPECT_TRUE(ahead.Take(*SlotOf(top, "d0"), "d0", out));
            ahead.Clear();
            top = FolderReading();
            out = FolderReading();
            EXPECT_EQ(OpenDescriptors(), before) << "round " << round;
        }
    }
}

} // namespace
