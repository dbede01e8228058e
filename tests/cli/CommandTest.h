#pragma once

// The command's tests' fixture: ravelmark-list started with a command line over a small tree of
// a temporary folder, and what the tests ask of its output.

#include "CliTrees.h"
#include "CommandRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravelmark::testing {

inline const std::string kProgram = RAVELMARK_LIST;

inline std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

inline std::vector<std::string> Command(std::vector<std::string> args) {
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

} // namespace ravelmark::testing
