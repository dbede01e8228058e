#pragma once

// Reproducible directory trees for the benchmark: the same seed and size always give the same
// names in the same places, with mixed depths, about 3% hidden entries, and empty and
// hidden-only folders.

#include <cstdint>
#include <string>

namespace ravelmark::bench {

struct GeneratedTree {
    std::string path;      // the tree's top folder
    std::uint64_t entries; // folders and files below the top, hidden ones included
};

// Makes the tree under `parent` unless a complete one for this seed and size is already there.
GeneratedTree GenerateTree(const std::string& parent, std::uint64_t entries, std::uint64_t seed);

// A tree of `folders` folders below its top, each holding one file: every folder has up to ten
// sub-folders, filled level by level, so the tree is as shallow as that allows (five levels for
// 100 000 folders). A shape where reading a folder, not listing an entry, is most of the work.
GeneratedTree GenerateFolderTree(const std::string& parent, std::uint64_t folders);

} // namespace ravelmark::bench
