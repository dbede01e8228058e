#pragma once

// The folder tree over the real Linux namespace in a temporary directory, for the tests of trees
// that go wrong or are odd: the pane rebuilt and expanded whole as the list pane does, the paths
// it lists, and its listing's text.

#include "FolderTree.h"
#include "LinuxNamespace.h"
#include "ListingWriter.h"
#include "RemoveTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace ravelmark::testing {

inline void Touch(const std::filesystem::path& p) {
    std::ofstream(p).put('x');
}

class LinuxFaultTest : public ::testing::Test {
protected:
    std::string root;
    LinuxNamespace ns;
    FolderTree tree{ns};

    void SetUp() override {
        char pattern[] = "/tmp/ravelmark-fault-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.Loaded();
    }
    void TearDown() override {
        tree.ClearNodes();
        const std::string parent = std::filesystem::path(root).parent_path();
        const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
        RemoveAt(fd, std::filesystem::path(root).filename().c_str());
        ::close(fd);
    }

    // Builds the pane anew at `at` and expands it whole, as a rebuild of the list pane does.
    void Walk(const std::string& at) {
        tree.SuspendDrawing();
        tree.ClearNodes();
        tree.SetRoot("rfdesktop");
        tree.SetRoot(at);
        tree.ExpandAll();
        tree.ResumeDrawing();
    }
    void Walk() { Walk(root); }

    // Every node's parsing path, with its node.
    std::map<std::string, NodeId> Listed() const {
        std::map<std::string, NodeId> out;
        for (NodeId n = 0; n < tree.NodeCount(); ++n)
            out.emplace(tree.Item(n).ParsingPath(), n);
        return out;
    }
    std::set<std::string> ListedPaths() const {
        std::set<std::string> out;
        for (const auto& [path, node] : Listed())
            out.insert(path);
        return out;
    }

    std::string Listing() const {
        std::string out;
        WriteListing(tree, [&](std::string_view line) { out.append(line); });
        return out;
    }
};

} // namespace ravelmark::testing
