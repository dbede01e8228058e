#include "TreeBench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace ravelmark::bench {

namespace {

// A home for the window runs of one tree, whose desktop holds a link to the tree: the folder
// tree shows it as a desktop entry, from where it is dragged.
class BenchHome {
public:
    BenchHome(const std::string& runDir, const std::string& target) {
        std::string pattern = runDir + "/home-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a home in " + runDir);
        path = pattern;
        std::string name = std::filesystem::path(target).lexically_normal().filename().string();
        if (name.empty())
            name =
                std::filesystem::path(target).lexically_normal().parent_path().filename().string();
        // A hidden name would not be on the desktop; "/" has no name.
        linkName = name.empty() || name.front() == '.' ? "Folder" : name;
        std::filesystem::create_directories(path + "/Desktop");
        std::filesystem::create_directory_symlink(std::filesystem::absolute(target),
                                                  path + "/Desktop/" + linkName);
    }
    ~BenchHome() {
        std::error_code ignored; // removes the link, never what it leads to
        std::filesystem::remove_all(path, ignored);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    std::string path;
    std::string linkName;
};

// The figures of one run of each program, kept for their medians.
struct Series {
    std::vector<double> values[16];
    void Add(std::initializer_list<double> row) {
        int i = 0;
        for (double v : row)
            values[i++].push_back(v);
    }
    [[nodiscard]] double operator[](int i) const { return Median(values[i]); }
};

std::vector<double> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> numbers;
    for (double v; in >> v;)
        numbers.push_back(v);
    return numbers;
}

// A program that lists the same tree to the same depth, one entry a line.
struct Peer {
    std::string name;
    std::vector<std::string> argv;
    std::string out;
    bool isFd = false;
    Series runs; // wall, CPU, peak kB
    bool isCommand = false; // ravelmark-list, the job from the command line
};

std::vector<Peer> PeersFor(const BenchTarget& t, const BenchSetting& s) {
    const std::string levels = std::to_string(t.depth - 1); // below the top
    std::vector<Peer> peers;
    auto add = [&](std::string name, std::vector<std::string> argv, bool isFd) {
        std::string file = name;
        std::replace(file.begin(), file.end(), ' ', '_');
        peers.push_back({std::move(name), std::move(argv), s.runDir + "/out-" + file + ".txt",
                         isFd, {}, false});
    };
    // tree lists no hidden entry, as Ravelmark does not; find and fd list them all.
    std::vector<std::string> tree = {"tree", "-n", "--noreport", "-i"};
    if (t.followLinks)
        tree.emplace_back("-l");
    for (const auto& a : {std::string("-L"), levels, t.path})
        tree.push_back(a);
    add("tree", tree, false);
    std::vector<std::string> find = {"find"};
    if (t.followLinks)
        find.emplace_back("-L");
    for (const auto& a : {t.path, std::string("-maxdepth"), levels})
        find.push_back(a);
    add("find", find, false);
    // The same job from the command line: Ravelmark's depth, links followed as always, the
    // listing to a file through standard output as the peers write theirs. No X server.
    add("ravelmark-list", {RAVELMARK_LIST, "-L", std::to_string(t.depth), t.path}, false);
    peers.back().isCommand = true;
    if (!s.haveFd)
        return peers;
    // Hidden entries, and those that ignore files such as .gitignore name, listed too.
    auto fd = [&](const char* threads) {
        std::vector<std::string> argv = {"fdfind", "--hidden", "--no-ignore"};
        if (t.followLinks)
            argv.emplace_back("--follow");
        if (threads != nullptr)
            argv.push_back(std::string("--threads=") + threads);
        for (const auto& a : {std::string("--max-depth"), levels, std::string("."), t.path})
            argv.push_back(a);
        return argv;
    };
    add("fd -j1", fd("1"), true);
    add("fd", fd(nullptr), true);
    if (t.onShare)
        add("fd -j16", fd("16"), true);
    return peers;
}

// The bytes of the names in a plain listing: all but its tabs and line ends.
double ListedNameBytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    double bytes = 0;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        for (std::size_t i = 0; i < got; ++i)
            if (buffer[i] != '\t' && buffer[i] != '\r' && buffer[i] != '\n')
                ++bytes;
    std::fclose(file);
    return bytes;
}

// ravelmark-list's line: its ratios to the reference, to the faster of fd -j1 and fd with its
// default threads, and to fd -j16 on a share; its peak memory per node listed.
void PrintCommand(const Peer& command, const std::vector<Peer>& peers, double tw,
                  const std::string& ratioTo, double idleKb) {
    const Peer* fastestLocalFd = nullptr;
    for (const auto& peer : peers)
        if (peer.isFd && peer.name != "fd -j16" &&
            (fastestLocalFd == nullptr || peer.runs[0] < fastestLocalFd->runs[0]))
            fastestLocalFd = &peer;
    const double lines = double(CountLines(command.out));
    std::printf("  ravelmark-list: %.2f %s", command.runs[0] / tw, ratioTo.c_str());
    if (fastestLocalFd != nullptr)
        std::printf(", %.2f x the faster of fd -j1 and fd (%s)",
                    command.runs[0] / fastestLocalFd->runs[0], fastestLocalFd->name.c_str());
    for (const auto& peer : peers)
        if (peer.name == "fd -j16")
            std::printf(", %.2f x fd -j16", command.runs[0] / peer.runs[0]);
    std::printf("\n    peak memory %.1f MB, %.1f MB over the command on a folder of two files: "
                "%.1f bytes/node over %.0f nodes",
                command.runs[2] / 1024, (command.runs[2] - idleKb) / 1024,
                lines > 0 ? (command.runs[2] - idleKb) * 1024 / lines : 0.0, lines);
    // The tree keeps each name once, beside its node.
    if (lines > 0)
        std::printf(", %.1f beyond the names' bytes",
                    ((command.runs[2] - idleKb) * 1024 - ListedNameBytes(command.out)) / lines);
    std::printf("\n");
}

// The commands alone, no window: tree, find, fd and ravelmark-list in interleaved rounds.
double BenchCommands(const BenchTarget& t, const BenchSetting& s) {
    std::vector<Peer> peers = PeersFor(t, s);
    for (int run = 0; run <= s.runs; ++run) // round 0 warms the caches and is not counted
        for (auto& peer : peers) {
            const auto r = Run(peer.argv, peer.out);
            if (run > 0)
                peer.runs.Add({r.wall, r.cpu, double(r.peakKb)});
        }
    const Peer& reference = t.followLinks ? peers[1] : peers[0];
    const std::string ratioTo = "x " + reference.name;
    const double tw = reference.runs[0];
    const double treePeak = std::max(reference.runs[2], 1.0);
    std::printf("\n%s: %s, depth %d (the peers' depth %d%s), %d round%s after a warm-up, "
                "commands only\n",
                t.label.c_str(), t.path.c_str(), t.depth, t.depth - 1,
                t.followLinks ? ", links followed" : "", s.runs, s.runs == 1 ? "" : "s");
    std::printf("  %-24s %9s %7s %9s %9s %7s %9s\n", "", "wall ms", ratioTo.c_str(), "CPU ms",
                "peak MB", ratioTo.c_str(), "lines");
    const Peer* command = nullptr;
    for (const auto& peer : peers) {
        std::printf("  %-24s %9.1f %7.2f %9.1f %9.1f %7.2f %9zu\n", peer.name.c_str(),
                    peer.runs[0] * 1000, peer.runs[0] / tw, peer.runs[1] * 1000,
                    peer.runs[2] / 1024, peer.runs[2] / treePeak, CountLines(peer.out));
        if (peer.isCommand)
            command = &peer;
    }
    PrintCommand(*command, peers, tw, ratioTo, s.commandIdleKb);
    if (CountLines(command->out) != CountLines(reference.out))
        std::printf("  NOTE: the listing and %s's differ in length\n", reference.name.c_str());
    return command->runs[0] / tw;
}

} // namespace

double BenchTree(const BenchTarget& t, const BenchSetting& s) {
    if (s.server == nullptr)
        return BenchCommands(t, s);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string depth = std::to_string(t.depth);
    const std::string windowOut = s.runDir + "/out-ravelmark-window.txt";
    const std::string offscreenOut = s.runDir + "/out-ravelmark-offscreen.txt";
    const BenchHome home(s.runDir, t.path);
    std::vector<Peer> peers = PeersFor(t, s);
    // The floor walk follows no link: on the ladder it would read the first folder alone.
    const bool floorRuns = !t.followLinks;

    // Each round runs every program once, in turn, so that a change of load meanwhile falls on
    // all of them alike.
    Series window, windowProcess, offscreen, offscreenProcess, floor;
    for (int run = 0; run <= s.runs; ++run) { // round 0 warms the caches and is not counted
        for (auto& peer : peers) {
            const auto r = Run(peer.argv, peer.out);
            if (run > 0)
                peer.runs.Add({r.wall, r.cpu, double(r.peakKb)});
        }
        const auto w = Run({self, "--child-window", s.server->Display(),
                            std::to_string(s.server->Pid()), home.path, home.linkName, depth,
                            windowOut},
                           "");
        const auto r = Run({self, "--child-offscreen", t.path, depth, offscreenOut}, "");
        const auto k = floorRuns ? Run({self, "--child-floor", t.path, depth}, "")
                                 : ProcessResult{0, 0, 0, "0 0 0 0"};
        if (run == 0)
            continue;
        const auto wn = Numbers(w.output);
        const auto rn = Numbers(r.output);
        const auto kn = Numbers(k.output);
        if (wn.size() != 11 || rn.size() != 6 || kn.size() != 4)
            throw std::runtime_error("a child printed no figures");
        // The job: release to pane drawn, then the save.
        window.Add({wn[0], wn[1], wn[2], wn[3], wn[4], wn[5], wn[6], wn[7], wn[8], wn[9],
                    wn[0] + wn[5], wn[10]});
        windowProcess.Add({double(w.peakKb)});
        offscreen.Add({rn[0], rn[1], rn[2], rn[3], rn[4], rn[5], rn[0] + rn[1]});
        offscreenProcess.Add({double(r.peakKb)});
        floor.Add({kn[0], kn[1], kn[2]});
    }
    const auto core = Numbers(Run({self, "--child-core", t.path, depth}, "").output);
    const double coreNodes = core.at(0), names = core.at(1), before = core.at(2), peak = core.at(3),
                 coreWall = core.at(4);
    const double corePerNode = coreNodes > 0 ? ((peak - before) * 1024 - names) / coreNodes : 0;

    // The ratios are to tree, except where links are followed: tree lists a folder reached
    // through several links once only, so there find is the peer that lists what we list.
    const Peer& reference = t.followLinks ? peers[1] : peers[0];
    const std::string ratioTo = "x " + reference.name;
    const double tw = reference.runs[0];
    const double treePeak = std::max(reference.runs[2], 1.0);
    const double nodes = window[7];
    const double job = window[10];
    std::printf("\n%s: %s, depth %d (the peers' depth %d%s), %d round%s after a warm-up\n",
                t.label.c_str(), t.path.c_str(), t.depth, t.depth - 1,
                t.followLinks ? ", links followed" : "", s.runs, s.runs == 1 ? "" : "s");
    std::printf("  the real main window on Xvfb (%s), the folder dragged with the mouse:\n",
                s.server->Display().c_str());
    std::printf("  %-24s %9s %7s %9s %9s %7s %9s\n", "", "wall ms", ratioTo.c_str(), "CPU ms",
                "peak MB", ratioTo.c_str(), "lines");
    // A negative CPU time is one not measured.
    auto row = [&](const char* name, double wall, double cpu, double kb, std::size_t lines) {
        char cpuText[32] = "-";
        if (cpu >= 0)
            std::snprintf(cpuText, sizeof cpuText, "%.1f", cpu * 1000);
        std::printf("  %-24s %9.1f %7.2f %9s %9.1f %7.2f %9zu\n", name, wall * 1000, wall / tw,
                    cpuText, kb / 1024, kb / treePeak, lines);
    };
    const Peer* fastestFd = nullptr;
    const Peer* command = nullptr;
    for (const auto& peer : peers) {
        row(peer.name.c_str(), peer.runs[0], peer.runs[1], peer.runs[2], CountLines(peer.out));
        if (peer.isFd && (fastestFd == nullptr || peer.runs[0] < fastestFd->runs[0]))
            fastestFd = &peer;
        if (peer.isCommand)
            command = &peer;
    }
    row("ravelmark drop + save", job, window[6], windowProcess[0], CountLines(windowOut));
    std::printf(
        "    release to pane drawn %.1f ms wall, %.1f ms CPU (the X server's: %.0f ms); the "
        "drop handler returned at %.1f ms, the pane's first paint began at %.1f ms; the "
        "save %.1f ms\n",
        window[0] * 1000, window[3] * 1000, window[4] * 1000, window[1] * 1000, window[2] * 1000,
        window[5] * 1000);
    std::printf("    the pane's first paint (begun to drawn) %.1f ms; the End key in the pane, "
                "pressed to drawn, %.1f ms\n",
                (window[0] - window[2]) * 1000, window[11] * 1000);
    std::printf("    memory: idle window %.1f MB, peak after the drop %.1f MB: %.1f bytes/node "
                "over %.0f nodes\n",
                window[8] / 1024, window[9] / 1024,
                nodes > 0 ? (window[9] - window[8]) * 1024 / nodes : 0.0, nodes);
    std::printf("  offscreen (no X server), the drop called directly:\n");
    row("ravelmark drop + save", offscreen[6], -1, offscreenProcess[0], CountLines(offscreenOut));
    std::printf("    of which the drop (with the model reset) %.1f ms, the save %.1f ms\n",
                offscreen[0] * 1000, offscreen[1] * 1000);
    std::printf("    view: first paint of the expanded pane %.1f ms, scroll to the end and paint "
                "%.1f ms, clear and paint %.1f ms; nodes %.0f\n",
                offscreen[2] * 1000, offscreen[4] * 1000, offscreen[5] * 1000, offscreen[3]);
    std::printf("    core alone: %.1f ms, %.0f nodes, %.1f bytes/node beyond %.0f bytes of names\n",
                coreWall * 1000, coreNodes, corePerNode, names);
    if (floorRuns)
        std::printf("  the fewest kernel calls on one thread (each folder read opened, read "
                    "whole, closed; nothing kept): %.1f ms wall (%.2f %s), %.1f ms system, "
                    "%.0f folders\n",
                    floor[0] * 1000, floor[0] / tw, ratioTo.c_str(), floor[1] * 1000, floor[2]);
    if (command != nullptr) {
        PrintCommand(*command, peers, tw, ratioTo, s.commandIdleKb);
        if (CountLines(command->out) != CountLines(offscreenOut))
            std::printf("  NOTE: ravelmark-list's listing and the window's differ in length\n");
    }
    std::printf("  the drop + save: %.2f %s", job / tw, ratioTo.c_str());
    if (fastestFd != nullptr)
        std::printf(", %.2f x the fastest fd (%s)", job / fastestFd->runs[0],
                    fastestFd->name.c_str());
    std::printf("\n");
    if (job > peers[1].runs[0])
        std::printf("  NOTE: slower than find\n");
    if (CountLines(windowOut) != CountLines(offscreenOut))
        std::printf("  NOTE: the window's listing and the offscreen one differ in length\n");
    // tree follows no link to a folder, where the listing does.
    if (CountLines(windowOut) != CountLines(reference.out))
        std::printf("  NOTE: the listing and %s's differ in length\n", reference.name.c_str());
    return job / tw;
}

} // namespace ravelmark::bench
