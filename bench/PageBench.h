#pragma once

// The web page of a large pane, as a reader opens it: a pane of a given number of nodes made
// over the fake namespace, saved as the web page, then opened from disk in headless Chromium.

#include <cstdint>
#include <string>

namespace ravelmark::bench {

// Prints the page's size and how long it took to write, the time until the browser shows its
// first two levels, and the time each search takes to answer. Throws when the browser cannot
// be driven.
void BenchWebPage(std::uint64_t nodes, const std::string& runDir);

} // namespace ravelmark::bench
