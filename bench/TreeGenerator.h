#pragma once

// Reproducible directory trees for the benchmark: the same seed and size always give the same
// names in the same places.
//
// The trees are shared by every run that uses the same folder: each is made once, under a lock
// on a file beside it, so that two runs at once never make the same tree twice or read one half
// made, and is left read-only once complete, so that no run changes what another one measures.
// A tree whose making was cut short is made anew by the next run.

#include <cstdint>
#include <string>

namespace ravelmark::bench {

struct GeneratedTree {
    std::string path;      // the folder to list
    std::uint64_t entries; // folders, files and links below it, hidden ones included
};

// Mixed depths (up to ten levels), about 3% hidden entries, and empty and hidden-only folders.
GeneratedTree GenerateTree(const std::string& parent, std::uint64_t entries, std::uint64_t seed);

// A tree of `folders` folders below its top, each holding one file: every folder has up to ten
// sub-folders, filled level by level, so the tree is as shallow as that allows (five levels for
// 100 000 folders). A shape where reading a folder, not listing an entry, is most of the work.
GeneratedTree GenerateFolderTree(const std::string& parent, std::uint64_t folders);

// One folder holding `folders` sub-folders of one file each: a single very large folder whose
// every entry is a folder to read.
GeneratedTree GenerateWideTree(const std::string& parent, std::uint64_t folders);

// A ladder of `steps` folders side by side, each holding two symbolic links, "a" and "b", to the
// next one (the last holds nothing). Listed from the first folder with links followed, every
// level holds twice the entries of the one above: 2^k entries at level k. The path is the first
// folder's.
GeneratedTree GenerateLinkLadder(const std::string& parent, int steps);

} // namespace ravelmark::bench
