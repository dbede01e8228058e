// What ravelmark-list's forms tell of a real folder: why a folder shows nothing, the kinds of
// items and links' targets, and totals that count a file once.

#include "CommandTest.h"
#include "TestUsers.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ravelmark::testing {
namespace {

// The forms with details tell why a folder shows nothing, and an empty folder stays plainly
// empty: refused (as a user the test makes), a link back to the listed folder, a folder at the
// depth limit that holds more. The plain listing is as before.
TEST_F(CommandTest, FormsTellFoldersNotReadFromAnEmptyOne) {
    MakeFolder(tree + "/empty");
    MakeFolder(tree + "/locked/inner");
    ::chmod((tree + "/locked").c_str(), 0);
    ASSERT_EQ(::symlink("..", (tree + "/sub/back").c_str()), 0);
    const auto run = [&] {
        std::string outcome;
        for (const char* form : {"json", "csv", "tree"}) {
            const CommandResult result = RunCommand(Command({"-L", "3", "-f", form, tree}));
            outcome += std::to_string(result.status) + "|" + result.err + "|" + result.out + "\n";
        }
        return outcome;
    };
    const auto seen = RunWhereModesStop("rmcli" + std::to_string(::getpid() % 100000), run);
    if (!seen)
        GTEST_SKIP() << "no user for the test";
    const std::string& outcome = *seen;
    ::chmod((tree + "/locked").c_str(), 0755);
    SCOPED_TRACE(outcome);
    const std::string named = "|ravelmark-list: " + tree + "/locked: Permission denied\n|";
    EXPECT_EQ(Count(outcome, "1" + named), 3u);
    for (const std::string& part :
         {// JSON: a field of its own, only on such folders.
          std::string("{\"name\":\"empty\",\"bytes\":\"656d707479\",\"kind\":\"folder\""),
          std::string("\"state\":\"\",\"unread\":\"Permission denied\",\"children\":[]}"),
          "\"target\":\"..\",\"unread\":\"leads back to " + tree + "\",\"children\":[]}",
          std::string("\"state\":\"\",\"unread\":\"below the depth limit\",\"children\":[]}"),
          // CSV: the last column.
          // CSV: the column "unread", then a link's target.
          std::string("\r\nlocked,1,folder,"), std::string(",,Permission denied,\r\n"),
          ",,leads back to " + tree + ",..\r\n", std::string(",,below the depth limit,\r\n"),
          // Tree lines, as tree(1) marks a folder it could not open.
          std::string("\xE2\x94\x9C\xE2\x94\x80\xE2\x94\x80 empty\n"),
          std::string(" locked  [not read: Permission denied]\n"),
          " back  [not read: leads back to " + tree + "]\n",
          std::string(" deeper  [not read: below the depth limit]\n")})
        EXPECT_NE(outcome.find(part), std::string::npos) << part;
    EXPECT_EQ(Count(outcome, "\"unread\":\""), 3u);
    EXPECT_EQ(Count(outcome, "[not read: "), 3u);
    // The empty folder's row ends with an empty state, "unread" and target.
    const auto row = outcome.find("\r\nempty,1,folder,");
    ASSERT_NE(row, std::string::npos);
    const auto rowEnd = outcome.find("\r\n", row + 2);
    EXPECT_EQ(outcome.substr(rowEnd - 3, 3), ",,,");
}

// Kinds on a real fixture: a named pipe, a socket, devices (made as root), a file with two
// names, a link to a file and a dangling link, each named in JSON, CSV and the web page with a
// link's target; the file with two names counted once in the totals.
TEST_F(CommandTest, KindsAndTargetsAreNamedAndAFileWithTwoNamesCountsOnce) {
    const std::string kinds = base + "/kinds";
    MakeFolder(kinds);
    MakeFile(kinds + "/a.txt", std::string(1000, 'a'));
    ASSERT_EQ(::link((kinds + "/a.txt").c_str(), (kinds + "/b.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo((kinds + "/pipe").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = kinds + "/sock";
    ASSERT_LT(sockPath.size(), sizeof address.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(sock);
    ASSERT_EQ(::symlink("a.txt", (kinds + "/to-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (kinds + "/dangling").c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod((kinds + "/tty").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
        ASSERT_EQ(::mknod((kinds + "/disk").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
    }

    const CommandResult json = RunCommand(Command({"-f", "json", kinds}));
    const CommandResult csv = RunCommand(Command({"-f", "csv", kinds}));
    const CommandResult html = RunCommand(Command({"-f", "html", kinds}));
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(html.status, 0) << html.err;
    struct KindCase {
        std::string name;
        std::string kind;
        std::string target;
    };
    std::vector<KindCase> cases = {{"a.txt", "file", ""},        {"b.txt", "file", ""},
                                   {"pipe", "fifo", ""},         {"sock", "socket", ""},
                                   {"to-file", "link", "a.txt"}, {"dangling", "link", "nowhere"}};
    if (root) {
        cases.push_back({"tty", "character device", ""});
        cases.push_back({"disk", "block device", ""});
    }
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto at = json.out.find("{\"name\":\"" + c.name + "\",");
        ASSERT_NE(at, std::string::npos) << json.out;
        const std::string node = json.out.substr(at, json.out.find('\n', at) - at);
        EXPECT_NE(node.find(",\"kind\":\"" + c.kind + "\","), std::string::npos) << node;
        EXPECT_EQ(node.find("\"target\":") != std::string::npos, !c.target.empty()) << node;
        if (!c.target.empty()) {
            EXPECT_NE(node.find(",\"target\":\"" + c.target + "\""), std::string::npos) << node;
        }
        const auto row = csv.out.find("\r\n" + c.name + ",1," + c.kind + ",");
        ASSERT_NE(row, std::string::npos) << csv.out;
        const std::string line = csv.out.substr(row + 2, csv.out.find("\r\n", row + 2) - row - 2);
        EXPECT_TRUE(line.ends_with("," + c.target)) << line;
    }
    // The page's data: the names' kinds as numbers, the links' targets as text.
    EXPECT_NE(html.out.find(",\"a.txt\"]"), std::string::npos);
    EXPECT_NE(html.out.find(",\"nowhere\"]"), std::string::npos);

    // Every size listed, less b.txt's: the same file as a.txt.
    std::uint64_t sizes = 0;
    bool first = true; // the folder's own, not in the totals
    for (auto at = json.out.find("\"size\":"); at != std::string::npos;
         at = json.out.find("\"size\":", at + 1)) {
        if (!std::exchange(first, false))
            sizes += std::strtoull(json.out.c_str() + at + 7, nullptr, 10);
    }
    EXPECT_NE(json.out.find("\"bytes\":" + std::to_string(sizes - 1000) + ","), std::string::npos)
        << json.out;
    EXPECT_NE(html.out.find("\"bytes\":\"" + std::to_string(sizes - 1000) + "\""),
              std::string::npos);
}

} // namespace
} // namespace ravelmark::testing
