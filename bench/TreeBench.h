#pragma once

// One tree measured: the peers and Ravelmark's children run in interleaved rounds, then the
// medians printed.

#include "BenchSupport.h"

#include <string>

namespace ravelmark::bench {

struct BenchTarget {
    std::string label;
    std::string path;
    int depth = 12;           // Ravelmark's "Max Depth:"; the peers list depth - 1 levels
    bool followLinks = false; // the peers follow links to folders, as Ravelmark always does
    bool onShare = false;     // on the latency share: fd with 16 threads is a peer too
};

struct BenchSetting {
    int runs = 5;
    std::string runDir; // this run's own folder, for the outputs and the homes
    const XServer* server = nullptr; // null: the commands alone, no window
    bool haveFd = false;
    // ravelmark-list's peak memory on a folder of two files: what it takes before the nodes.
    double commandIdleKb = 0;
};

// Prints the tree's tables; returns the drop plus save over the wall time of tree (of find
// where links are followed).
double BenchTree(const BenchTarget& target, const BenchSetting& setting);

} // namespace ravelmark::bench
