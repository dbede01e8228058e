#pragma once

#include "Exceptions.h"
#include "FakeNamespace.h"
#include "FolderTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravelmark::testing {

// A fake namespace with one folder tree over it, whose handlers write into the same log as the
// namespace, so a test sees the order of every question.
class FolderTreeTest : public ::testing::Test {
protected:
    FakeNamespace ns;
    FolderTree tree{ns};
    int maxLevel = 1000;   // OnExpanding vetoes nodes deeper than this
    std::string refused;   // OnAddFolder refuses names containing this
    std::string failOnAdd; // OnAddFolder raises for this name

    void SetUp() override {
        // projects/ with unsorted children, so the sort is visible.
        projects = ns.AddFolder(FakeNamespace::kDesktop, "projects");
        ns.AddTree(projects, {"zeta/", "alpha.txt", "mid/", "mid/deep/", "mid/deep/x.txt",
                              "mid/readme.doc", "beta.doc"});
        ns[projects].parsing = "/home/u/projects";
        tree.SetObjectTypes(otFolders | otNonFolders);
        tree.OnExpanding = [this](FolderTree& t, NodeId n, bool& allow) {
            ns.log.push_back("OnExpanding " + std::string(t.Text(n)));
            if (static_cast<int>(t.Level(n)) > maxLevel)
                allow = false;
        };
        tree.OnAddFolder = [this](FolderTree&, const TShellFolder& item, bool& canAdd) {
            const std::string name = item.DisplayName();
            ns.log.push_back("OnAddFolder " + name);
            if (!failOnAdd.empty() && name == failOnAdd)
                throw EConvertError("handler failed");
            if (!refused.empty() && name.find(refused) != std::string::npos)
                canAdd = false;
        };
    }

    // Texts of the nodes in pre-order, each indented by its level.
    std::vector<std::string> Nodes() const {
        std::vector<std::string> out;
        for (NodeId n = tree.TopNode(); n != kNoNode; n = tree.NextInPreOrder(n))
            out.push_back(std::string(tree.Level(n), ' ') + std::string(tree.Text(n)));
        return out;
    }

    std::vector<std::string> LogWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& line : ns.log) {
            if (line.starts_with(prefix))
                out.push_back(line);
        }
        return out;
    }

    FakeNamespace::ItemId projects = 0;
};

} // namespace ravelmark::testing
