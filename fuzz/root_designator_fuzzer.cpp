// Root designators resolved on the fake namespace: a tree and a special-folder table made from
// the input, then designators assigned one after the other. Each must either become the root
// whose item the namespace resolves it to, or fail with the path error and leave the previous
// root built again; the nodes stay a consistent tree either way.

#include "Exceptions.h"
#include "FolderTree.h"
#include "FuzzTree.h"
#include "RootFolder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ravelmark;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Every node below the top sits among its parent's children, one level deeper, and every
// child range lies within the tree.
void CheckStructure(const FolderTree& tree) {
    const std::size_t count = tree.NodeCount();
    for (NodeId n = 0; n < count; ++n) {
        const std::uint32_t children = tree.ChildCount(n);
        if (children > 0) {
            const NodeId first = tree.FirstChild(n);
            Check(first > n && first + children <= count);
            for (std::uint32_t row = 0; row < children; ++row) {
                Check(tree.Parent(first + row) == n);
                Check(tree.Row(first + row) == row);
            }
        }
        if (n == tree.TopNode()) {
            Check(tree.Parent(n) == kNoNode && tree.Level(n) == 0);
            continue;
        }
        const NodeId parent = tree.Parent(n);
        Check(tree.Valid(parent) && tree.Level(n) == tree.Level(parent) + 1);
        Check(!tree.Text(n).empty());
    }
}

constexpr FakeNamespace::ItemId kNone = static_cast<FakeNamespace::ItemId>(-1);

// The item a designator should resolve to, worked out from the namespace's own tables.
FakeNamespace::ItemId Designated(FakeNamespace& ns, const std::string& designator,
                                 const std::vector<std::pair<TRootFolder, FakeNamespace::ItemId>>&
                                     specials) {
    if (auto rf = RootFolderFromName(designator)) {
        FakeNamespace::ItemId id = *rf == TRootFolder::rfDesktop ? FakeNamespace::kDesktop : kNone;
        for (const auto& [special, item] : specials) {
            if (special == *rf)
                id = item;
        }
        return id;
    }
    if (designator.empty())
        return kNone;
    return ns.Find(designator);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FakeNamespace ns;
    fuzz::ByteReader in(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::size_t items = 1 + fuzz::MakeTree(ns, in, /*plainNames=*/true);

    // Two special folders from the next bytes.
    std::vector<std::pair<TRootFolder, FakeNamespace::ItemId>> specials;
    for (int i = 0; i < 2; ++i) {
        const auto rf = static_cast<TRootFolder>(in.Byte() % kRootFolderNames.size());
        const auto item = static_cast<FakeNamespace::ItemId>(in.Byte() % items);
        ns.SetSpecialFolder(rf, item);
        specials.emplace_back(rf, item);
    }

    FolderTree tree(ns);
    tree.SetObjectTypes(in.Byte() % 2 ? otFolders : otFolders | otNonFolders);
    tree.Loaded();
    CheckStructure(tree);

    // The rest: designators, one a line.
    std::string_view rest = in.Rest();
    for (int round = 0; round < 3 && !rest.empty(); ++round) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string designator(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));

        const std::string before = tree.Root();
        const bool same = SameTextAscii(designator, before);
        const FakeNamespace::ItemId expected = Designated(ns, designator, specials);
        try {
            tree.SetRoot(designator);
            Check(same || expected != kNone);
            Check(tree.Root() == (same ? before : designator));
            if (!same)
                Check(tree.Item(tree.TopNode()).Key() == expected);
        } catch (const EInvalidPath& e) {
            Check(!same && expected == kNone);
            Check(e.Message() == "Error setting path: \"" + designator + "\"");
            Check(tree.Root() == before);
        }
        Check(!tree.Empty() && tree.Selected() == tree.TopNode());
        CheckStructure(tree);
        tree.ExpandAll();
        CheckStructure(tree);
    }
    return 0;
}
