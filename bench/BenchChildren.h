#pragma once

// The benchmark's child processes, one per measured run, so that each one's memory is its own.
// Each prints its figures as one line of numbers on its standard output.

#include <string>
#include <sys/types.h>

namespace ravelmark::bench {

// The main window on Qt's offscreen platform: the drop called directly, then the first paint,
// the save, the pane scrolled to its end and cleared, each timed apart. Prints
// "drop save firstPaint nodes scroll clear" (seconds, nodes).
int OffscreenDropChild(const std::string& path, int depth, const std::string& out);

// The folder-tree core alone over the Linux namespace, for its memory per node. Prints
// "nodes nameBytes rssBeforeKb peakKb wall".
int CoreChild(const std::string& path, int depth);

// The fewest kernel calls that read the folders the drop reads, on one thread (FloorChild.cpp).
// Prints "wall systemCpu folders entries" (seconds, counts).
int FloorChild(const std::string& path, int depth);

// The drop as in OffscreenDropChild, then the pane saved in the first type's listing and in
// each form in turn into `outDir`, sizes and dates read as the window reads them, then "Copy
// List". Prints "nodes", then "wall cpu peakGrowthKb" for the listing, each form in the order of
// the save dialog's types, and the copy (seconds, kB).
int FormsChild(const std::string& path, int depth, const std::string& outDir);

struct WindowDropRequest {
    std::string display;  // the X server, ":N"
    pid_t serverPid = -1; // its process, whose CPU time is read too
    std::string home;     // the home the program is started with
    std::string linkName; // the desktop entry that stands for the folder to drag
    int depth = 12;       // "Max Depth:"
    std::string out;      // where the listing is saved
};

// The real main window on the X server, with a home whose desktop shows the folder: the folder
// dragged from the folder tree onto the list pane with real mouse events (xdotool), timed from
// the release until the pane has been drawn and the loop is idle, then the save, then the End
// key pressed in the pane (xdotool), timed until the pane has been drawn again. Prints
// "drawn handlerReturned firstPaint cpuDrop serverCpuDrop save cpuSave nodes idleRssKb peakKb
// endKey".
int WindowDropChild(const WindowDropRequest& request);

} // namespace ravelmark::bench
