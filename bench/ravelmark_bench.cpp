// Benchmark of the main job — drag a folder onto the list pane, then save the listing — against
// `tree`, `find` and `fd` listing the same tree to the same depth.
//
// The first table is what a user waits for: the real main window on an Xvfb that the benchmark
// starts, with a home of its own whose desktop shows the folder, the folder dragged with real
// mouse events, timed from the release until the pane is drawn, then the save; beside it the
// CPU time of the whole process and its peak memory growth per node. The second table is the
// same job on Qt's offscreen platform (no X server), with its parts timed apart, and the
// folder-tree core alone. Each of our runs is a fresh child process, so its peak memory is its
// own; every figure is the median of several rounds after a warm-up round, each round running
// every program once.
//
// The trees: generated ones of several sizes, folders of one file each (ten to a folder, and all
// in one folder), the link ladder, whose listing doubles at every level when links are followed,
// a generated tree on the latency share (a FUSE mount answering each request after a delay, as
// a network share does), and folders named on the command line. `--help` lists the options.
//
// Apart from these, on request: the web page of a large pane made in memory, opened in headless
// Chromium (PageBench.h); the listing's forms saved from a pane of a generated tree, offscreen
// (FormsBench.h).

#include "BenchChildren.h"
#include "BenchOptions.h"
#include "BenchSupport.h"
#include "FormsBench.h"
#include "LatencyShare.h"
#include "PageBench.h"
#include "TreeBench.h"
#include "TreeGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ravelmark::bench;

namespace {

constexpr int kLadderSteps = 41;

// This run's own folder in the work folder, for its outputs, homes, X server log and mount
// point; removed at the end. Two runs at once never write the same file.
class RunDir {
public:
    explicit RunDir(const std::string& workdir) {
        std::string pattern = workdir + "/run-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder in " + workdir);
        path = pattern;
    }
    ~RunDir() {
        // A share left mounted would have the removal walk into the tree it shows.
        if (IsMountPoint(path + "/share"))
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    RunDir(const RunDir&) = delete;
    RunDir& operator=(const RunDir&) = delete;

    std::string path;
};

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

template <typename Make> GeneratedTree Generated(const char* what, Make make) {
    const auto t0 = Clock::now();
    GeneratedTree tree = make();
    std::printf("%s ready in %.1f s\n", what, Seconds(t0, Clock::now()));
    std::fflush(stdout);
    return tree;
}

std::string Count(std::uint64_t n) {
    return std::to_string(n);
}

int Children(int argc, char** argv) {
    const std::string mode = argv[1];
    if (mode == "--child-offscreen" && argc >= 5)
        return OffscreenDropChild(argv[2], std::atoi(argv[3]), argv[4]);
    if (mode == "--child-forms" && argc >= 5)
        return FormsChild(argv[2], std::atoi(argv[3]), argv[4]);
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

        Options o = ParseOptions(argc, argv);
        std::filesystem::create_directories(o.workdir);
        o.workdir = std::filesystem::canonical(o.workdir).string();
        const RunDir run(o.workdir);
        // Only the trees listed by the window need the X server: a run of web pages or forms
        // alone, or of the commands alone, starts none.
        std::optional<XServer> server;
        if (!o.commandsOnly && (!o.sizes.empty() || !o.folders.empty() || !o.wide.empty() ||
                                o.ladderDepth > 0 || o.share > 0 || !o.dirs.empty()))
            server.emplace(o.display, run.path + "/xvfb.log");
        BenchSetting setting;
        setting.runs = o.runs;
        setting.runDir = run.path;
        setting.server = server ? &*server : nullptr;
        setting.haveFd = OnPath("fdfind");
        // What ravelmark-list takes before the nodes: its peak on a folder of two files, whose
        // order opens the collator (ICU maps its data once, whatever the number of nodes).
        const std::string idle = run.path + "/idle-folder";
        std::filesystem::create_directories(idle);
        std::fclose(std::fopen((idle + "/a").c_str(), "w"));
        std::fclose(std::fopen((idle + "/b").c_str(), "w"));
        setting.commandIdleKb = double(Run({RAVELMARK_LIST, idle}, "").peakKb);
        if (!setting.haveFd)
            std::printf("fdfind is not installed (Debian's fd-find): its rows are left out\n");
        auto bench = [&](const std::string& label, const std::string& path, int depth,
                         bool followLinks = false, bool onShare = false) {
            return BenchTree({label, path, depth, followLinks, onShare}, setting);
        };

        std::vector<std::string> skipped; // trees that could not be made here, and why
        double ratio200k = -1;
        for (const auto size : o.sizes) {
            const auto tree = Generated(("a tree of " + Count(size) + " entries").c_str(),
                                        [&] { return GenerateTree(o.workdir, size, o.seed); });
            const double ratio = bench("generated " + Count(size), tree.path, o.depth);
            if (size == 200000)
                ratio200k = ratio;
        }
        if (o.share > 0) {
            const auto tree = Generated(("a tree of " + Count(o.share) + " entries").c_str(),
                                        [&] { return GenerateTree(o.workdir, o.share, o.seed); });
            char label[128];
            std::snprintf(label, sizeof label,
                          "generated %llu on the latency share (%g ms a request, cached %g ms)",
                          static_cast<unsigned long long>(o.share), o.shareDelayMs, o.shareCacheMs);
            const LatencyShare share(tree.path, run.path + "/share", o.shareDelayMs,
                                     o.shareCacheMs);
            if (share.Mounted())
                bench(label, share.MountPoint(), o.depth, false, true);
            else
                skipped.push_back(std::string(label) + ": " + share.Reason());
        }
        for (const auto folders : o.folders) {
            const auto tree =
                Generated(("a tree of " + Count(folders) + " folders of one file").c_str(),
                          [&] { return GenerateFolderTree(o.workdir, folders); });
            bench("generated " + Count(folders) + " folders of one file", tree.path, o.depth);
        }
        for (const auto folders : o.wide) {
            const auto tree =
                Generated(("one folder of " + Count(folders) + " folders of one file").c_str(),
                          [&] { return GenerateWideTree(o.workdir, folders); });
            bench("one folder of " + Count(folders) + " folders of one file", tree.path, o.depth);
        }
        if (o.ladderDepth > 0) {
            const auto tree = Generated(
                "the link ladder", [&] { return GenerateLinkLadder(o.workdir, kLadderSteps); });
            bench("the link ladder of " + std::to_string(kLadderSteps) + " folders", tree.path,
                  o.ladderDepth, true);
        }
        for (const auto& dir : o.dirs)
            bench("directory", dir, o.depth);
        for (const auto nodes : o.pages)
            BenchWebPage(nodes, run.path);
        for (const auto size : o.forms) {
            const auto tree = Generated(("a tree of " + Count(size) + " entries").c_str(),
                                        [&] { return GenerateTree(o.workdir, size, o.seed); });
            BenchForms("generated " + Count(size), tree.path, o.depth, setting);
        }
        if (ratio200k >= 0 && !o.commandsOnly) // the window's figure
            std::printf("\nratio_vs_tree: %.3f\n", ratio200k);
        // Said last, in the mark by which the test suite's list of skipped cases finds them.
        for (const std::string& tree : skipped)
            std::printf("\n[ravelmark skipped] %s\n", tree.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ravelmark_bench: %s\n", e.what());
        return 1;
    }
}
