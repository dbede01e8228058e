// ravelmark-list as a user meets it: the real program started with a command line, its output,
// messages and exit status read back; options and their errors, failures to read or to write,
// a reader that closes the pipe, Ctrl-C and SIGTERM while the listing is written.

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

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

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
    const auto seen = RunWhereModesStop("rmcli" + std::to_string(::getpid() % 100000), run);
    if (!seen)
        GTEST_SKIP() << "no user for the test";
    const std::string& outcome = *seen;
    ::chmod((tree + "/locked").c_str(), 0755);
    EXPECT_EQ(outcome, "1|ravelmark-list: " + tree + "/locked: Permission denied\n|" +
                           "tree\r\n\tlocked\r\n\tsub\r\n\t\tdeeper\r\n\t\t\td.txt\r\n"
                           "\t\ts.doc\r\n\tb.txt\r\n");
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
