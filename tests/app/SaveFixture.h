#pragma once

// What the tests of "Save list"'s file handling share: a list pane whose listing spans more than
// one write block, a temporary folder that other users may enter, the outcome of a save as
// text, and two users made for the test (useradd) to save as someone other than root.

#include "Exceptions.h"
#include "FakeNamespace.h"
#include "FolderTree.h"
#include "ListingFile.h"
#include "ListingWriter.h"
#include "LongListingTree.h"
#include "RemoveTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace ravelmark::testing {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the file at `path` holds exactly `expected`; a failure shows the sizes and the first
// bytes, not a whole listing.
inline ::testing::AssertionResult Holds(const std::string& path, const std::string& expected) {
    const std::string actual = ReadBytes(path);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto shortly = [](const std::string& text) {
        return std::to_string(text.size()) + " bytes \"" + text.substr(0, 40) +
               (text.size() > 40 ? "...\"" : "\"");
    };
    return ::testing::AssertionFailure()
           << path << " holds " << shortly(actual) << ", not " << shortly(expected);
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                names.insert(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

inline struct stat LinkStat(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        st.st_mode = 0;
    return st;
}

inline std::string CreateError(const std::string& path) {
    return "EFCreateError: Cannot create file " + path;
}

inline std::string WriteError(const std::string& path) {
    return "EWriteError: Cannot write file " + path;
}

// A user made for the test run, with a group of its own.
struct TestUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Makes a user (useradd; retried, as another test may hold the password file's lock). Nothing
// when not root or when useradd fails.
inline std::optional<TestUser> MakeTestUser(const std::string& name) {
    if (::geteuid() != 0)
        return std::nullopt;
    const std::string command = "useradd -M -U -s /usr/sbin/nologin " + name + " >/dev/null 2>&1";
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (std::system(command.c_str()) == 0) {
            const passwd* entry = ::getpwnam(name.c_str());
            if (!entry)
                return std::nullopt;
            return TestUser{name, entry->pw_uid, entry->pw_gid};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

inline void RemoveTestUser(const std::optional<TestUser>& user) {
    if (!user)
        return;
    const std::string command = "userdel " + user->name + " >/dev/null 2>&1";
    for (int attempt = 0; attempt < 10 && std::system(command.c_str()) != 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Runs `work` in a child process that has become `user` (groups, then group, then user) and
// hands back the text it returns.
inline std::string RunAs(const TestUser& user, const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return "<no pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result = "<cannot become " + user.name + ">";
        if (::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
            ::setresuid(user.uid, user.uid, user.uid) == 0)
            result = work();
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ravelmark-save-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(::chmod(pattern, 0755), 0); // the test's users reach the folders below
        BuildLongListingTree(ns, tree, 8000);
        WriteListing(tree, [this](std::string_view line) { listing.append(line); });
        ASSERT_GT(listing.size(), 256u * 1024u); // more than one write block
    }

    void TearDown() override { RemoveAt(AT_FDCWD, dir.c_str()); }

    // "saved", or the error's class and message. `interrupted` receives what a save reports of
    // earlier saves into the folder that were killed.
    std::string Save(const std::string& path, FileCalls& calls = FileCalls::System()) {
        interrupted.clear();
        try {
            interrupted =
                WriteListingFile(tree, QFile::decodeName(QByteArray::fromStdString(path)), calls);
        } catch (const EStreamError& e) {
            return std::string(e.ClassName()) + ": " + e.Message();
        }
        return "saved";
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    FakeNamespace ns;
    FolderTree tree{ns};
    std::string dir;
    std::string listing; // what the pane writes
    std::vector<InterruptedSave> interrupted;
};

} // namespace ravelmark::testing
