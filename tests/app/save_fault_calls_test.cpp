// "Save list" when a file call fails, or the program is killed, part-way through a save. The
// save's file calls are swapped for ones that fail at a chosen moment (FileCalls); whatever
// fails, the earlier file keeps its contents, or a backup beside it does when even writing them
// back fails, and nothing else is left behind.

#include "SaveFixture.h"

#include <algorithm>
#include <csignal>
#include <sys/file.h>
#include <utility>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

enum class Call { OpenUnnamed, WriteAt, Reserve, Truncate, Sync };

const char* NameOf(Call call) {
    constexpr const char* kNames[] = {"OpenUnnamed", "WriteAt", "Reserve", "Truncate", "Sync"};
    return kNames[static_cast<int>(call)];
}

// One planned failure: the `at`-th call of a kind (counting only calls on files that `only`
// accepts), and with `onward` every later one too. An error of 0 kills the process right after
// the call instead.
struct Fault {
    Call call;
    int at = 1;
    bool onward = false;
    int error = EIO;
    std::function<bool(int fd)> only = {};
    int seen = 0;
    bool struck = false;
};

class FaultyCalls : public FileCalls {
public:
    explicit FaultyCalls(std::vector<Fault> faults) : faults_(std::move(faults)) {}

    [[nodiscard]] bool Struck() const {
        return std::any_of(faults_.begin(), faults_.end(), [](const Fault& f) { return f.struck; });
    }

    int OpenUnnamed(int folder, mode_t mode) override {
        return Run(Call::OpenUnnamed, folder, [&] { return FileCalls::OpenUnnamed(folder, mode); });
    }
    ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override {
        return Run(Call::WriteAt, fd, [&] { return FileCalls::WriteAt(fd, data, size, offset); });
    }
    int Reserve(int fd, off_t size) override {
        return Run(Call::Reserve, fd, [&] { return FileCalls::Reserve(fd, size); });
    }
    int Truncate(int fd, off_t size) override {
        return Run(Call::Truncate, fd, [&] { return FileCalls::Truncate(fd, size); });
    }
    int Sync(int fd) override {
        return Run(Call::Sync, fd, [&] { return FileCalls::Sync(fd); });
    }

private:
    template <typename Real> auto Run(Call call, int fd, Real real) -> decltype(real()) {
        for (Fault& f : faults_) {
            if (f.call != call || (f.only && !f.only(fd)))
                continue;
            ++f.seen;
            if (f.seen == f.at || (f.onward && f.seen > f.at)) {
                f.struck = true;
                if (f.error == 0) {
                    real();
                    ::raise(SIGKILL);
                }
                errno = f.error;
                return -1;
            }
        }
        return real();
    }

    std::vector<Fault> faults_;
};

std::function<bool(int)> IsFile(const std::string& path) {
    const ino_t inode = LinkStat(path).st_ino;
    return [inode](int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && st.st_ino == inode;
    };
}

// The targets a save meets, each taking another way: a new file, a file replaced by a rename,
// a file written in place because it has a second name.
enum class Target { New, Plain, HardLinked };

class SaveFaultCallsTest : public SaveFixture {
protected:
    const std::string earlier = "earlier listing\r\n";
    std::string path;

    void Prepare(Target target) {
        path = Path("list.txt");
        ::unlink(path.c_str());
        ::unlink(Path("second.txt").c_str());
        if (target == Target::New)
            return;
        WriteBytes(path, earlier);
        if (target == Target::HardLinked) {
            ASSERT_EQ(::link(path.c_str(), Path("second.txt").c_str()), 0);
        }
    }
    std::set<std::string> NamesBefore(Target target) const {
        if (target == Target::New)
            return {};
        if (target == Target::Plain)
            return {"list.txt"};
        return {"list.txt", "second.txt"};
    }
    std::string Earlier(Target target) const {
        return target == Target::New ? "<missing>" : earlier;
    }
};

constexpr Target kTargets[] = {Target::New, Target::Plain, Target::HardLinked};
const char* kTargetNames[] = {"new file", "plain file", "hard-linked file"};

TEST_F(SaveFaultCallsTest, AFailedSyncGivesTheWriteErrorAndLeavesTheTargetAsItWas) {
    for (const Target target : kTargets) {
        const char* what = kTargetNames[static_cast<int>(target)];
        Prepare(target);
        FaultyCalls calls({{Call::Sync}}); // the sync of the complete listing
        EXPECT_EQ(Save(path, calls), WriteError(path)) << what;
        EXPECT_TRUE(Holds(path, Earlier(target))) << what;
        EXPECT_EQ(Names(dir), NamesBefore(target)) << what;
    }
}

// Each call fails at each of its moments in turn, once or from then on, until a save runs with
// no failure left to strike. Every save ends with the new listing in place, or with an error
// and the earlier contents in the target, or (only when writing them back failed too) in the
// backup that the error names.
TEST_F(SaveFaultCallsTest, AnyFailingCallKeepsTheEarlierContents) {
    const std::string keptIn = "; its earlier contents are in ";
    for (const Target target : kTargets) {
        for (const Call call :
             {Call::OpenUnnamed, Call::WriteAt, Call::Reserve, Call::Truncate, Call::Sync}) {
            for (const bool onward : {false, true}) {
                for (int at = 1;; ++at) {
                    const std::string what = std::string(kTargetNames[static_cast<int>(target)]) +
                                             ", " + NameOf(call) + " failing at " +
                                             std::to_string(at) + (onward ? " and on" : "");
                    Prepare(target);
                    FaultyCalls calls({{call, at, onward, EIO}});
                    const std::string outcome = Save(path, calls);
                    if (!calls.Struck()) {
                        EXPECT_EQ(outcome, "saved") << what;
                        break;
                    }
                    std::set<std::string> names = NamesBefore(target);
                    if (outcome == "saved") {
                        EXPECT_TRUE(Holds(path, listing)) << what;
                        names.insert("list.txt");
                    } else if (outcome.starts_with(WriteError(path) + keptIn)) {
                        const std::string kept =
                            outcome.substr(WriteError(path).size() + keptIn.size());
                        EXPECT_TRUE(Holds(kept, earlier)) << what;
                        names.insert(kept.substr(dir.size() + 1));
                        EXPECT_EQ(target, Target::HardLinked) << what;
                    } else {
                        EXPECT_TRUE(outcome == WriteError(path) || outcome == CreateError(path))
                            << what << ": " << outcome;
                        EXPECT_TRUE(Holds(path, Earlier(target))) << what;
                    }
                    EXPECT_EQ(Names(dir), names) << what;
                    for (const std::string& name : Names(dir))
                        ::unlink(Path(name).c_str());
                }
            }
        }
    }
}

TEST_F(SaveFaultCallsTest, WhenWritingBackFailsTooTheBackupKeepsTheEarlierContents) {
    Prepare(Target::HardLinked);
    // The first block of the listing goes into the file; every later write into it fails, so
    // the earlier contents cannot be written back either.
    FaultyCalls calls({{Call::WriteAt, 2, true, ENOSPC, IsFile(path)}});
    const std::string outcome = Save(path, calls);
    const std::string prefix = WriteError(path) + "; its earlier contents are in " + dir + "/";
    ASSERT_TRUE(outcome.starts_with(prefix)) << outcome;
    const std::string backup = outcome.substr(prefix.size());
    EXPECT_TRUE(backup.starts_with(".ravelmark-backup-")) << backup;
    EXPECT_TRUE(Holds(Path(backup), earlier));
    EXPECT_EQ(LinkStat(Path(backup)).st_mode, S_IFREG | 0600);     // the owner's eyes only
    EXPECT_EQ(ReadBytes(path).substr(0, 5), listing.substr(0, 5)); // the target was written
    EXPECT_EQ(Names(dir), (std::set<std::string>{"list.txt", "second.txt", backup}));

    // When only the first write into the file fails, its earlier contents go back and the backup
    // goes away.
    Prepare(Target::HardLinked);
    ::unlink(Path(backup).c_str());
    FaultyCalls once({{Call::WriteAt, 1, false, ENOSPC, IsFile(path)}});
    EXPECT_EQ(Save(path, once), WriteError(path));
    EXPECT_TRUE(Holds(path, earlier));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"list.txt", "second.txt"}));
}

// Another program acts while the listing is written: it makes a file at the new name, or puts
// something else where the earlier file was. Neither is replaced.
TEST_F(SaveFaultCallsTest, WhatAppearsAtTheNameMeanwhileIsNotReplaced) {
    struct Meanwhile : FaultyCalls {
        using FaultyCalls::FaultyCalls;
        std::function<void()> act;
        int Sync(int fd) override {
            if (act)
                std::exchange(act, nullptr)();
            return FaultyCalls::Sync(fd);
        }
    };
    for (const bool unnamed : {true, false}) {
        for (const Target target : {Target::New, Target::Plain}) {
            const std::string what = std::string(kTargetNames[static_cast<int>(target)]) +
                                     (unnamed ? "" : ", named temporary file");
            Prepare(target);
            std::vector<Fault> faults;
            if (!unnamed)
                faults.push_back({Call::OpenUnnamed, 1, true, EOPNOTSUPP});
            Meanwhile calls(faults);
            calls.act = [&] {
                ::unlink(path.c_str());
                if (target == Target::New)
                    WriteBytes(path, "another program's\r\n");
                else
                    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            };
            EXPECT_EQ(Save(path, calls), CreateError(path)) << what;
            if (target == Target::New) {
                EXPECT_TRUE(Holds(path, "another program's\r\n")) << what;
            } else {
                EXPECT_TRUE(S_ISFIFO(LinkStat(path).st_mode)) << what;
            }
            EXPECT_EQ(Names(dir), std::set<std::string>{"list.txt"}) << what;
        }
    }
}

TEST_F(SaveFaultCallsTest, WithoutUnnamedFilesAShortNamedTemporaryIsUsed) {
    const mode_t umaskBefore = ::umask(022);
    const std::string longName = std::string(251, 'n') + ".txt";
    for (const Target target : kTargets) {
        for (const bool syncFails : {false, true}) {
            const char* what = kTargetNames[static_cast<int>(target)];
            Prepare(target);
            std::vector<Fault> faults{{Call::OpenUnnamed, 1, true, EOPNOTSUPP}};
            if (syncFails)
                faults.push_back({Call::Sync});
            FaultyCalls calls(faults);
            if (syncFails) {
                EXPECT_EQ(Save(path, calls), WriteError(path)) << what;
                EXPECT_TRUE(Holds(path, Earlier(target))) << what;
                EXPECT_EQ(Names(dir), NamesBefore(target)) << what;
                continue;
            }
            EXPECT_EQ(Save(path, calls), "saved") << what;
            EXPECT_TRUE(Holds(path, listing)) << what;
            EXPECT_EQ(LinkStat(path).st_mode, S_IFREG | 0644) << what;
            std::set<std::string> names = NamesBefore(target);
            names.insert("list.txt");
            EXPECT_EQ(Names(dir), names) << what;
        }
    }
    // A name of 255 bytes still leaves room for the temporary file's own.
    FaultyCalls calls({{Call::OpenUnnamed, 1, true, EOPNOTSUPP}});
    EXPECT_EQ(Save(Path(longName), calls), "saved");
    EXPECT_TRUE(Holds(Path(longName), listing));
    ::umask(umaskBefore);
}

// Only a backup that a killed save left is told of: not one whose save still runs (it holds the
// backup locked), not one without its record or whose record holds no name, and not a record
// whose backup is gone.
TEST_F(SaveFaultCallsTest, OnlyABackupLeftByAKilledSaveIsToldOf) {
    const std::string backup = ".ravelmark-backup-abcd1234";
    struct Case {
        const char* what;
        const char* record; // nullptr: none
        bool backupThere;
        bool locked;
        bool told;
    };
    const Case cases[] = {
        {"left by a killed save", "a list.txt\n", true, false, true},
        {"its save still runs", "a list.txt\n", true, true, false},
        {"no record", nullptr, true, false, false},
        {"a record without a name", "a/b\n", true, false, false},
        {"a record without its backup", "a list.txt\n", false, false, false},
    };
    for (const Case& c : cases) {
        if (c.backupThere)
            WriteBytes(Path(backup), "earlier");
        if (c.record != nullptr)
            WriteBytes(Path(backup + ".of"), c.record);
        posix::UniqueFd held;
        if (c.locked) {
            held.Reset(::open(Path(backup).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(held.Get(), LOCK_EX), 0) << c.what;
        }
        EXPECT_EQ(Save(Path("list.txt")), "saved") << c.what;
        const std::vector<InterruptedSave> expected =
            c.told ? std::vector<InterruptedSave>{{Path("a list.txt"), Path(backup)}}
                   : std::vector<InterruptedSave>{};
        EXPECT_EQ(interrupted, expected) << c.what;
        held.Reset();
        for (const std::string& name : Names(dir))
            ::unlink(Path(name).c_str());
    }
}

// A save killed at its worst moments: the new file is not there at all (never empty, never
// half), a replaced file holds its earlier contents, and a file being written in place has them
// in the backup beside it.
TEST_F(SaveFaultCallsTest, AKilledSaveLeavesNoHalfFileAndLosesNothing) {
    for (const Target target : kTargets) {
        const char* what = kTargetNames[static_cast<int>(target)];
        Prepare(target);
        // Killed once the listing is synced (new and plain), or after the first block went over
        // the earlier contents (in place).
        Fault kill = target == Target::HardLinked ? Fault{Call::WriteAt, 1, false, 0, IsFile(path)}
                                                  : Fault{Call::Sync, 1, false, 0};
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A new target must not exist while the listing is written: exit code 3 if it does.
            struct Watching : FaultyCalls {
                using FaultyCalls::FaultyCalls;
                std::string absent;
                ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t off) override {
                    if (!absent.empty() && ::access(absent.c_str(), F_OK) == 0)
                        ::_exit(3);
                    return FaultyCalls::WriteAt(fd, data, size, off);
                }
            } calls({kill});
            if (target == Target::New)
                calls.absent = path;
            Save(path, calls);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << what << ": exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        std::set<std::string> names = Names(dir);
        std::vector<InterruptedSave> left;
        if (target == Target::HardLinked) {
            EXPECT_EQ(ReadBytes(path).substr(0, 5), listing.substr(0, 5)) << what;
            std::string backup;
            for (const std::string& name : names)
                if (name.starts_with(".ravelmark-backup-") && !name.ends_with(".of"))
                    backup = name;
            EXPECT_TRUE(Holds(Path(backup), earlier)) << what;
            // The backup records whose earlier contents it holds.
            EXPECT_EQ(ReadBytes(Path(backup + ".of")), "list.txt\n") << what;
            names.erase(backup);
            names.erase(backup + ".of");
            left.push_back({path, Path(backup)});
        } else {
            EXPECT_TRUE(Holds(path, Earlier(target))) << what;
        }
        EXPECT_EQ(names, NamesBefore(target)) << what;
        // The next save into the folder, of another file, tells of the interrupted one; the
        // backup and its record stay for the user.
        EXPECT_EQ(Save(Path("next.txt")), "saved") << what;
        EXPECT_EQ(interrupted, left) << what;
        EXPECT_EQ(Names(dir).size(), NamesBefore(target).size() + 1 + 2 * left.size()) << what;
        for (const std::string& name : Names(dir))
            ::unlink(Path(name).c_str());
    }
}

} // namespace
