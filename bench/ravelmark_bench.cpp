// Benchmark of the main job — drag a folder onto the list pane, then save the listing — against
// `tree` and `find` listing the same tree to the same depth.
//
// The first table is what a user waits for: the real main window on an Xvfb that the benchmark
// starts, with a home of its own whose desktop shows the folder, the folder dragged with real
// mouse events, timed from the release until the pane is drawn, then the save; beside it the
// CPU time of the whole process and its peak memory growth per node. The second table is the
// same job on Qt's offscreen platform (no X server), with its parts timed apart, and the
// folder-tree core alone. Each of our runs is a fresh child process, so its peak memory is its
// own; every figure is the median of several runs after a warm-up run.
//
//   ravelmark_bench [--sizes 10000,200000,1000000] [--folders 100000] [--seed 1] [--depth 12]
//                   [--runs 5] [--workdir /tmp/ravelmark-bench] [--display :N] [DIR...]

#include "BenchChildren.h"
#include "BenchSupport.h"
#include "TreeGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ravelmark::bench;

namespace {

struct Options {
    std::vector<std::uint64_t> sizes = {10000, 200000, 1000000};
    std::vector<std::uint64_t> folders = {100000}; // left out when only --sizes is given
    std::uint64_t seed = 1;
    int depth = 12;
    int runs = 5;
    std::string workdir = "/tmp/ravelmark-bench";
    std::string display; // empty: the first free one
    std::vector<std::string> dirs;
};

// A home for the window runs of one tree, whose desktop holds a link to the tree: the folder
// tree shows it as a desktop entry, from where it is dragged.
class BenchHome {
public:
    BenchHome(const std::string& workdir, const std::string& target) {
        std::string pattern = workdir + "/home-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a home in " + workdir);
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

double Bench(const std::string& label, const std::string& path, const Options& o,
             const XServer& server) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string depth = std::to_string(o.depth);
    const std::string levels = std::to_string(o.depth - 1); // tree's levels below the top
    const std::string treeOut = o.workdir + "/out-tree.txt";
    const std::string findOut = o.workdir + "/out-find.txt";
    const std::string windowOut = o.workdir + "/out-ravelmark-window.txt";
    const std::string offscreenOut = o.workdir + "/out-ravelmark-offscreen.txt";
    const BenchHome home(o.workdir, path);

    // tree: wall cpu peak; find: the same; window: its line, wall, peak; offscreen: its line,
    // wall, peak.
    Series treeRuns, findRuns, window, windowProcess, offscreen, offscreenProcess, floor;
    for (int run = 0; run <= o.runs; ++run) { // run 0 warms the caches and is not counted
        const auto t = Run({"tree", "-n", "--noreport", "-i", "-L", levels, path}, treeOut);
        const auto f = Run({"find", path, "-maxdepth", levels}, findOut);
        const auto w = Run({self, "--child-window", server.Display(), std::to_string(server.Pid()),
                            home.path, home.linkName, depth, windowOut},
                           "");
        const auto r = Run({self, "--child-offscreen", path, depth, offscreenOut}, "");
        const auto k = Run({self, "--child-floor", path, depth}, "");
        if (run == 0)
            continue;
        treeRuns.Add({t.wall, t.cpu, double(t.peakKb)});
        findRuns.Add({f.wall, f.cpu, double(f.peakKb)});
        const auto wn = Numbers(w.output);
        const auto rn = Numbers(r.output);
        const auto kn = Numbers(k.output);
        if (wn.size() != 10 || rn.size() != 6 || kn.size() != 4)
            throw std::runtime_error("a child printed no figures");
        // The job: release to pane drawn, then the save.
        window.Add(
            {wn[0], wn[1], wn[2], wn[3], wn[4], wn[5], wn[6], wn[7], wn[8], wn[9], wn[0] + wn[5]});
        windowProcess.Add({double(w.peakKb)});
        offscreen.Add({rn[0], rn[1], rn[2], rn[3], rn[4], rn[5], rn[0] + rn[1]});
        offscreenProcess.Add({double(r.peakKb)});
        floor.Add({kn[0], kn[1], kn[2]});
    }
    const auto core = Numbers(Run({self, "--child-core", path, depth}, "").output);
    const double coreNodes = core.at(0), names = core.at(1), before = core.at(2), peak = core.at(3),
                 coreWall = core.at(4);
    const double corePerNode = coreNodes > 0 ? ((peak - before) * 1024 - names) / coreNodes : 0;

    const double tw = treeRuns[0];
    const double treePeak = std::max(treeRuns[2], 1.0);
    const double nodes = window[7];
    const double job = window[10];
    std::printf("\n%s: %s, depth %d (tree -L %s), %d runs after a warm-up\n", label.c_str(),
                path.c_str(), o.depth, levels.c_str(), o.runs);
    std::printf("  the real main window on Xvfb (%s), the folder dragged with the mouse:\n",
                server.Display().c_str());
    std::printf("  %-24s %9s %7s %9s %9s %7s %9s\n", "", "wall ms", "x tree", "CPU ms", "peak MB",
                "x tree", "lines");
    // A negative CPU time is one not measured.
    auto row = [&](const char* name, double wall, double cpu, double kb, std::size_t lines) {
        char cpuText[32] = "-";
        if (cpu >= 0)
            std::snprintf(cpuText, sizeof cpuText, "%.1f", cpu * 1000);
        std::printf("  %-24s %9.1f %7.2f %9s %9.1f %7.2f %9zu\n", name, wall * 1000, wall / tw,
                    cpuText, kb / 1024, kb / treePeak, lines);
    };
    row("tree", tw, treeRuns[1], treeRuns[2], CountLines(treeOut));
    row("find", findRuns[0], findRuns[1], findRuns[2], CountLines(findOut));
    row("ravelmark drop + save", job, window[6], windowProcess[0], CountLines(windowOut));
    std::printf(
        "    release to pane drawn %.1f ms wall, %.1f ms CPU (the X server's: %.0f ms); the "
        "drop handler returned at %.1f ms, the pane's first paint began at %.1f ms; the "
        "save %.1f ms\n",
        window[0] * 1000, window[3] * 1000, window[4] * 1000, window[1] * 1000, window[2] * 1000,
        window[5] * 1000);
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
    std::printf("  the fewest kernel calls on one thread (each folder read opened, read whole, "
                "closed; nothing kept): %.1f ms wall (%.2f x tree), %.1f ms system, %.0f "
                "folders\n",
                floor[0] * 1000, floor[0] / tw, floor[1] * 1000, floor[2]);
    if (job > findRuns[0])
        std::printf("  NOTE: slower than find\n");
    if (CountLines(windowOut) != CountLines(offscreenOut))
        std::printf("  NOTE: the window's listing and the offscreen one differ in length\n");
    // tree follows no link to a folder, where the listing does.
    if (CountLines(windowOut) != CountLines(treeOut))
        std::printf("  NOTE: the listing and tree's differ in length\n");
    return job / tw;
}

std::vector<std::uint64_t> NumberList(const std::string& text) {
    std::vector<std::uint64_t> numbers;
    std::istringstream list(text);
    std::string item;
    while (std::getline(list, item, ','))
        if (!item.empty())
            numbers.push_back(std::stoull(item));
    return numbers;
}

int Children(int argc, char** argv) {
    const std::string mode = argv[1];
    if (mode == "--child-offscreen" && argc >= 5)
        return OffscreenDropChild(argv[2], std::atoi(argv[3]), argv[4]);
    if (mode == "--child-core" && argc >= 4)
        return CoreChild(argv[2], std::atoi(argv[3]));
    if (mode == "--child-floor" && argc >= 4)
        return FloorChild(argv[2], std::atoi(argv[3]));
    if (mode == "--child-window" && argc >= 8) {
        WindowDropRequest request;
        request.display = argv[2];
        request.serverPid = static_cast<pid_t>(std::atoi(argv[3]));
        request.home = argv[4];
        request.linkName = argv[5];
        request.depth = std::atoi(argv[6]);
        request.out = argv[7];
        return WindowDropChild(request);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 2 && std::strncmp(argv[1], "--child-", 8) == 0)
            return Children(argc, argv);

        Options o;
        bool foldersGiven = false;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
            if (a == "--sizes") {
                o.sizes = NumberList(next());
                if (!foldersGiven)
                    o.folders.clear();
            } else if (a == "--folders") {
                o.folders = NumberList(next());
                foldersGiven = true;
            } else if (a == "--seed") {
                o.seed = std::stoull(next());
            } else if (a == "--depth") {
                o.depth = std::stoi(next());
            } else if (a == "--runs") {
                o.runs = std::stoi(next());
            } else if (a == "--workdir") {
                o.workdir = next();
            } else if (a == "--display") {
                o.display = next();
            } else {
                o.dirs.push_back(a);
            }
        }
        std::filesystem::create_directories(o.workdir);
        o.workdir = std::filesystem::canonical(o.workdir).string();
        const XServer server(o.display, o.workdir + "/xvfb.log");
        double ratio200k = -1;
        for (const auto size : o.sizes) {
            const auto t0 = Clock::now();
            const auto tree = GenerateTree(o.workdir, size, o.seed);
            std::printf("generated %llu entries (seed %llu) in %.1f s\n",
                        static_cast<unsigned long long>(size),
                        static_cast<unsigned long long>(o.seed), Seconds(t0, Clock::now()));
            const double ratio = Bench("generated " + std::to_string(size), tree.path, o, server);
            if (size == 200000)
                ratio200k = ratio;
        }
        for (const auto folders : o.folders) {
            const auto t0 = Clock::now();
            const auto tree = GenerateFolderTree(o.workdir, folders);
            std::printf("generated %llu folders of one file each in %.1f s\n",
                        static_cast<unsigned long long>(folders), Seconds(t0, Clock::now()));
            Bench("generated " + std::to_string(folders) + " folders of one file", tree.path, o,
                  server);
        }
        for (const auto& dir : o.dirs)
            Bench("directory", dir, o, server);
        if (ratio200k >= 0)
            std::printf("\nratio_vs_tree: %.3f\n", ratio200k);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ravelmark_bench: %s\n", e.what());
        return 1;
    }
}
