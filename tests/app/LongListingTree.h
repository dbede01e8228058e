#pragma once

// A list pane over the fake namespace whose listing is long: `files` files with long names in
// one folder below the root, fully expanded, as the save tests write it.

#include "FakeNamespace.h"
#include "FolderTree.h"

#include <string>
#include <vector>

namespace ravelmark::testing {

inline void BuildLongListingTree(FakeNamespace& ns, FolderTree& tree, int files) {
    const auto root = ns.AddFolder(FakeNamespace::kDesktop, "root");
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i)
        names.push_back("sub/file-with-a-rather-long-name-" + std::to_string(i) + ".txt");
    ns.AddTree(root, names);
    tree.SetObjectTypes(otFolders | otNonFolders);
    tree.Loaded();
    tree.SetRoot("/desktop/root");
    tree.ExpandAll();
}

} // namespace ravelmark::testing
