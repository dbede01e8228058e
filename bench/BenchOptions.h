#pragma once

// The benchmark's command line.

#include <cstdint>
#include <string>
#include <vector>

namespace ravelmark::bench {

struct Options {
    // The trees measured. Naming any of them on the command line measures only those named.
    std::vector<std::uint64_t> sizes = {10000, 200000, 1000000}; // generated trees
    std::vector<std::uint64_t> folders = {100000}; // folders of one file, ten to a folder
    std::vector<std::uint64_t> wide = {100000};    // folders of one file, all in one folder
    int ladderDepth = 16;                          // the link ladder at this depth; 0: none
    std::uint64_t share = 10000;                   // generated tree on the latency share; 0: none
    std::vector<std::uint64_t> pages;              // web pages of synthetic panes of N nodes
    std::vector<std::uint64_t> forms; // the listing's forms saved from generated trees of N
    double shareDelayMs = 1;                       // the share's delay per request
    double shareCacheMs = 1000; // how long the kernel keeps the share's names and attributes
    std::uint64_t seed = 1;
    int depth = 12;
    int runs = 5;
    std::string workdir = "/tmp/ravelmark-bench";
    std::string display;       // empty: the first free one
    bool commandsOnly = false; // tree, find, fd and ravelmark-list alone: no window, no X server
    std::vector<std::string> dirs;
};

// Reads the options; prints the usage and ends the program on --help (status 0) or on an
// option it does not know or a value it cannot read (status 2).
Options ParseOptions(int argc, char** argv);

} // namespace ravelmark::bench
