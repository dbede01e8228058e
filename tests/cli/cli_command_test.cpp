// ravelmark-list as a user meets it: the real program started with a command line, its output,
// messages and exit status read back; options and their errors, failures to read or to write,
// a reader that closes the pipe, Ctrl-C and SIGTERM while the listing is written.

#include "CliTrees.h"
#include "CommandRun.h"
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

const std::string kProgram = RAVELMARK_LIST;

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

std::vector<std::string> Command(std::vector<std::string> args) {
    args.insert(args.begin(), kProgram);
    return args;
}

class CommandTest : public ::testing::Test {
protected:
    CommandTest() {
        base = folder.Path();
        MakeFolder(base + "/tree/sub/deeper");
        MakeFile(base + "/tree/sub/deeper/d.txt");
        MakeFile(base + "/tree/sub/s.doc");
        MakeFile(base + "/tree/b.txt");
        MakeFile(base + "/tree/.hidden-file");
        MakeFolder(base + "/-a");
        MakeFile(base + "/-a/inside");
        tree = base + "/tree";
    }
    TemporaryFolder folder;
    std::string base;
    std::string tree;
};

const std::string kTreeListing = "tree\r\n\tsub\r\n\t\tdeeper\r\n\t\ts.doc\r\n\tb.txt\r\n";

// Every spelling of the options that GNU tools accept gives the same listing.
TEST_F(CommandTest, OptionSpellingsListAlike) {
    const struct {
        std::vector<std::string> args;
        std::string listing;
    } cases[] = {
        {{tree}, kTreeListing},
        {{"-L", "3", tree}, kTreeListing},
        {{"--depth=3", tree}, kTreeListing},
        {{"--depth", "0x3", tree}, kTreeListing},
        {{"-L$3", tree}, kTreeListing},
        {{"-L", " +3", tree}, kTreeListing},
        {{tree, "--depth=2"}, "tree\r\n\tsub\r\n\tb.txt\r\n"},
        {{"-L", "1", tree}, "tree\r\n"},
        {{"-L", "-2147483648", tree}, "tree\r\n"},
        {{"-P", "*.doc", tree}, "tree\r\n\tsub\r\n\t\tdeeper\r\n\t\ts.doc\r\n"},
        {{"--filter=*.txt;*.md", "-L4", tree},
         "tree\r\n\tsub\r\n\t\tdeeper\r\n\t\t\td.txt\r\n\tb.txt\r\n"},
        {{"-aL2", tree}, "tree\r\n\tsub\r\n\t.hidden-file\r\n\tb.txt\r\n"},
        {{"--all", "--format=text", "-L", "2", tree},
         "tree\r\n\tsub\r\n\t.hidden-file\r\n\tb.txt\r\n"},
        {{"--", base + "/-a"}, "-a\r\n\tinside\r\n"},
        // A folder at the depth limit that holds more says so, as tree(1) marks one.
        {{"-f", "tree", "-L2", tree},
         tree + "\n├── sub  [not read: below the depth limit]\n└── b.txt\n\n1 folder, 1 file\n"},
    };
    for (const auto& c : cases) {
        const CommandResult result = RunCommand(Command(c.args));
        const std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(result.status, 0) << shown << result.err;
        EXPECT_EQ(result.out, c.listing) << shown;
        EXPECT_EQ(result.err, "") << shown;
    }
}

// The JSON record begins with what was listed and how, --all included, as the options gave it.
TEST_F(CommandTest, JsonRecordNamesTheListingsSettings) {
    const char* zone = std::getenv("TZ");
    const std::string earlierZone = zone != nullptr ? zone : "";
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    ::setenv("TZ", "UTC", 1);
    const struct {
        std::vector<std::string> args;
        std::string settings;
    } cases[] = {
        {{"-f", "json", tree}, "\"depth\":3,\"fileTypes\":\"*.*\",\"hiddenListed\":false"},
        {{"-aL2", "--format=json", "-P", "*.doc;*.txt", tree},
         "\"depth\":2,\"fileTypes\":\"*.doc;*.txt\",\"hiddenListed\":true"},
    };
    for (const auto& c : cases) {
        const CommandResult result = RunCommand(Command(c.args));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
                  "{\"format\":\"ravelmark-listing\",\"version\":1,\"folder\":\"" + tree + "\"," +
                      c.settings + ",\"listed\":\"2023-11-14T22:13:20+00:00\",\"tree\":")
            << ::testing::PrintToString(c.args);
    }
    if (zone != nullptr)
        ::setenv("TZ", earlierZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::unsetenv("SOURCE_DATE_EPOCH");
}

TEST_F(CommandTest, RelativeFolderIsTakenFromTheWorkingDirectory) {
    const std::string up = "../" + base.substr(base.rfind('/') + 1) + "/tree";
    for (const std::string& folderArg :
         std::vector<std::string>{"tree", "./tree", "tree/", "tree/sub/..", up}) {
        CommandOptions options;
        options.cwd = base;
        const CommandResult result = RunCommand(Command({folderArg}), options);
        EXPECT_EQ(result.status, 0) << folderArg << result.err;
        EXPECT_EQ(result.out, kTreeListing) << folderArg;
    }
    // The root of the file system is listed under its own name, "/" on its own line.
    CommandOptions options;
    options.cwd = "/";
    const CommandResult root = RunCommand(Command({"-L1", "."}), options);
    EXPECT_EQ(root.status, 0) << root.err;
    EXPECT_EQ(root.out, RunCommand(Command({"-L1", "/"})).out);
}

// A wrong command line: status 2, one message in the program's form, a pointer to --help,
// nothing on standard output.
TEST_F(CommandTest, UsageErrorsExitTwo) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus", tree}, "--bogus: unknown option"},
        {{"--bogus=1", tree}, "--bogus: unknown option"},
        {{"-aq", tree}, "-q: unknown option"},
        {{"-L", "abc", tree}, "--depth: 'abc' is not a valid integer value"},
        {{"--depth=2147483648", tree}, "--depth: '2147483648' is not a valid integer value"},
        {{"--depth=", tree}, "--depth: '' is not a valid integer value"},
        {{"-f", "pdf", tree},
         "--format: 'pdf' is not one of text, tree, markdown, html, csv, json"},
        {{"--output=", tree}, "--output: no file name"},
        {{tree, "-L"}, "-L: needs a value"},
        {{"--format"}, "--format: needs a value"},
        {{}, "FOLDER: not given"},
        {{tree, base}, base + ": only one FOLDER is listed at a time"},
    };
    for (const auto& c : cases) {
        const CommandResult result = RunCommand(Command(c.args));
        const std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(result.status, 2) << shown;
        EXPECT_EQ(result.err, "ravelmark-list: " + c.message +
                                  "\nTry 'ravelmark-list --help' for more information.\n")
            << shown;
        EXPECT_EQ(result.out, "") << shown;
    }
    // --help wins over a wrong option, as with GNU tools.
    const CommandResult help = RunCommand(Command({"--bogus", "--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: ravelmark-list [OPTION]... FOLDER\n", 0), 0u);
    const CommandResult version = RunCommand(Command({"--version"}));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("ravelmark-list ", 0), 0u);
}

// What cannot be listed or written: status 1, the folder or file named with the reason, and
// nothing made at the output path.
TEST_F(CommandTest, FailuresExitOne) {
    MakeFile(base + "/plain.txt");
    const std::string out = base + "/out.txt";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{base + "/missing"}, base + "/missing: No such file or directory"},
        {{base + "/plain.txt"}, base + "/plain.txt: Not a directory"},
        {{"-o", base + "/no/such/folder/out.txt", tree},
         base + "/no/such/folder/out.txt: cannot create the file"},
        {{"-o", base + "/tree", tree}, base + "/tree: cannot create the file"},
        {{"-o", out, base + "/missing"}, base + "/missing: No such file or directory"},
    };
    for (const auto& c : cases) {
        const CommandResult result = RunCommand(Command(c.args));
        const std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(result.status, 1) << shown;
        EXPECT_EQ(result.err, "ravelmark-list: " + c.message + "\n") << shown;
        EXPECT_EQ(result.out, "") << shown;
    }
    EXPECT_EQ(Names(base), (std::set<std::string>{"-a", "plain.txt", "tree"}));
    // Standard output on a full disk.
    CommandOptions full;
    full.outputPath = "/dev/full";
    const CommandResult result = RunCommand(Command({tree}), full);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ravelmark-list: standard output: No space left on device\n");
}

// A folder below that cannot be read is named, the listing is still the whole rest, status 1.
// As a user the test makes: root reads every folder.
TEST_F(CommandTest, UnreadableFolderBelowIsNamedAndExitsOne) {
    MakeFolder(tree + "/locked/inner");
    ::chmod((tree + "/locked").c_str(), 0);
    const auto run = [&] {
        const CommandResult result = RunCommand(Command({"-L", "4", tree}));
        return std::to_string(result.status) + "|" + result.err + "|" + result.out;
    };
    std::string outcome;
    if (::geteuid() == 0) {
        const auto user = MakeTestUser("rmcli" + std::to_string(::getpid() % 100000));
        if (!user)
            GTEST_SKIP() << "no user for the test";
        outcome = RunAs(*user, run);
        RemoveTestUser(user);
    } else {
        outcome = run();
    }
    ::chmod((tree + "/locked").c_str(), 0755);
    EXPECT_EQ(outcome, "1|ravelmark-list: " + tree + "/locked: Permission denied\n|" +
                           "tree\r\n\tlocked\r\n\tsub\r\n\t\tdeeper\r\n\t\t\td.txt\r\n"
                           "\t\ts.doc\r\n\tb.txt\r\n");
}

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
    std::string outcome;
    if (::geteuid() == 0) {
        const auto user = MakeTestUser("rmcli" + std::to_string(::getpid() % 100000));
        if (!user)
            GTEST_SKIP() << "no user for the test";
        outcome = RunAs(*user, run);
        RemoveTestUser(user);
    } else {
        outcome = run();
    }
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
        if (!c.target.empty())
            EXPECT_NE(node.find(",\"target\":\"" + c.target + "\""), std::string::npos) << node;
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

// --output replaces an earlier file whole, keeping its mode, and writes nothing to standard
// output.
TEST_F(CommandTest, OutputReplacesAnEarlierFile) {
    const std::string out = base + "/listing.txt";
    MakeFile(out, "earlier contents, longer than the listing that replaces them\n");
    ::chmod(out.c_str(), 0640);
    const CommandResult result = RunCommand(Command({"-o", out, tree}));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFile(out), kTreeListing);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A save that fails part-way (a file-size limit stands in for a full disk): status 1, the file
// named, its earlier contents kept, nothing left beside it.
TEST_F(CommandTest, FailedSaveKeepsTheEarlierFile) {
    MakeFolder(base + "/big");
    for (int i = 0; i < 400; ++i)
        MakeFile(base + "/big/a file with a rather long name " + std::to_string(i) + ".txt");
    MakeFolder(base + "/out");
    const std::string out = base + "/out/listing.txt";
    MakeFile(out, "the earlier listing\r\n");
    CommandOptions options;
    options.fileSizeLimit = 4096;
    const CommandResult result = RunCommand(Command({"-o", out, base + "/big"}), options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ravelmark-list: " + out + ": cannot write the file\n");
    EXPECT_EQ(ReadFile(out), "the earlier listing\r\n");
    EXPECT_EQ(Names(base + "/out"), std::set<std::string>{"listing.txt"});
}

// A big listing into a pipe whose reader ends after the first line: that line comes through, the
// command ends as a write to a closed pipe ends a program (status 141 in the shell), silently.
TEST_F(CommandTest, ClosedPipeEndsSilently) {
    MakeFolder(base + "/big");
    for (int i = 0; i < 6000; ++i)
        MakeFile(base + "/big/a file with a name long enough to fill the pipe " +
                 std::to_string(i) + ".txt");
    const CommandResult result = RunCommand(
        {"/bin/bash", "-c",
         "set -o pipefail; '" + kProgram + "' '" + base + "/big' | head -1; echo \"status $?\""});
    EXPECT_EQ(result.out, "big\r\nstatus 141\n");
    EXPECT_EQ(result.err, "");
}

// Ctrl-C or SIGTERM while the listing waits on a reader that stopped reading: the command ends
// at once with 128 + the signal and says that the listing is incomplete.
TEST_F(CommandTest, SignalWhileWritingStopsPromptly) {
    MakeFolder(base + "/big");
    for (int i = 0; i < 3000; ++i)
        MakeFile(base + "/big/a file with a name long enough to fill the pipe " +
                 std::to_string(i) + ".txt");
    for (const int signal : {SIGINT, SIGTERM}) {
        CommandOptions options;
        options.stallOutput = true;
        options.signal = signal;
        options.signalAfter = std::chrono::milliseconds(700);
        const CommandResult result = RunCommand(Command({base + "/big"}), options);
        EXPECT_EQ(result.status, 128 + signal);
        EXPECT_EQ(result.err,
                  "ravelmark-list: the listing is incomplete: stopped after 3001 items\n");
        EXPECT_LT(result.signalToEnd, std::chrono::milliseconds(2000));
    }
}

} // namespace
} // namespace ravelmark::testing
