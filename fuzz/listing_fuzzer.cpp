// The listing writer over random trees: a fake namespace's tree made from the input, walked
// whole, written, and read back by a small parser of the listing format. The lines read back
// must be the tree as the namespace holds it, in its own order.

#include "FolderTree.h"
#include "FuzzTree.h"
#include "ListingWriter.h"

#include <algorithm>
#include <optional>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace ravelmark;

namespace {

struct Line {
    std::size_t level;
    std::string text;
    bool operator==(const Line&) const = default;
};

// Lines end in CR LF; a line's leading tabs are its level; a level never grows by more than one
// from one line to the next. nullopt when the text is no listing.
std::optional<std::vector<Line>> Parse(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 2);
        const std::size_t level = std::min(line.find_first_not_of('\t'), line.size());
        line.remove_prefix(level);
        if (line.empty() || line.find_first_of("\r\n") != std::string_view::npos)
            return std::nullopt;
        if (lines.empty() ? level != 0 : level > lines.back().level + 1)
            return std::nullopt;
        lines.push_back({level, std::string(line)});
    }
    return lines;
}

// The tree as the namespace holds it: each folder's items sorted by the namespace's order
// (name bytes; equal names keep the order they were made in).
void Expected(const FakeNamespace& ns, FakeNamespace::ItemId id, std::size_t level,
              std::vector<Line>& out) {
    const FakeNamespace::Entry& entry = ns[id];
    out.push_back({level, level == 0 ? entry.normal : entry.display});
    std::vector<FakeNamespace::ItemId> children = entry.children;
    std::stable_sort(children.begin(), children.end(),
                     [&](auto a, auto b) { return ns[a].name < ns[b].name; });
    for (auto child : children)
        Expected(ns, child, level + 1, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FakeNamespace ns;
    ns[FakeNamespace::kDesktop].normal = "Desktop";
    fuzz::ByteReader in(std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::MakeTree(ns, in, /*plainNames=*/false);

    FolderTree tree(ns);
    tree.SetObjectTypes(otFolders | otNonFolders);
    tree.Loaded();
    tree.ExpandAll();

    std::string listing;
    WriteListing(tree, [&](std::string_view line) { listing.append(line); });
    const auto lines = Parse(listing);
    if (!lines)
        std::abort();
    std::vector<Line> expected;
    Expected(ns, FakeNamespace::kDesktop, 0, expected);
    if (*lines != expected)
        std::abort();
    return 0;
}
