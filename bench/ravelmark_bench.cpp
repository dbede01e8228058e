// Benchmark of the main job — drop a folder on the list pane, then save the listing — against
// `tree` and `find` listing the same tree to the same depth. Each of our runs is a fresh child
// process, so its peak memory is its own; every figure is the median of several runs after a
// warm-up run.
//
//   ravelmark_bench [--sizes 10000,200000,1000000] [--seed 1] [--depth 12] [--runs 5]
//                   [--workdir /tmp/ravelmark-bench] [DIR...]

#include "TreeGenerator.h"

#include "Application.h"
#include "Edit.h"
#include "FileFilter.h"
#include "FolderTree.h"
#include "IntegerText.h"
#include "LinuxNamespace.h"
#include "ListingFile.h"
#include "MainWindow.h"

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ravelmark;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    }
    return 0;
}

struct ProcessResult {
    double wall = 0;    // seconds
    long peakKb = 0;    // the child's peak resident memory
    std::string output; // what the child printed
};

// Runs argv with its standard output to `out` (or captured when out is empty).
ProcessResult Run(const std::vector<std::string>& argv, const std::string& out) {
    int pipeFd[2] = {-1, -1};
    if (out.empty() && pipe(pipeFd) != 0)
        throw std::runtime_error("pipe");
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int fd =
            out.empty() ? pipeFd[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        if (out.empty())
            close(pipeFd[0]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ProcessResult result;
    if (out.empty()) {
        close(pipeFd[1]);
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipeFd[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, static_cast<std::size_t>(got));
        close(pipeFd[0]);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.wall = Seconds(start, Clock::now());
    result.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + argv[0]);
    return result;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::size_t CountLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// --- child: the whole main job in the program's own windows ------------------------------------

int ChildPipeline(const std::string& path, int depth, const std::string& out) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const std::string runtime = "/tmp/ravelmark-bench-runtime-" + std::to_string(getuid());
        ::mkdir(runtime.c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
    int argc = 1;
    char name[] = "ravelmark_bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    InitialiseApplicationObject();
    ProgramWindows windows;
    windows.CreateForm1();
    windows.CreateForm2();
    windows.CreateForm3();
    Form1->mask1->setText(QString::number(depth));
    Form1->show();
    QCoreApplication::processEvents();
    // The folder tree's selection is the folder, as a press on its node would make it.
    Form1->tv1->SetRoot(path);

    const auto t0 = Clock::now();
    Form1->tv22DragDrop(Form1->tv2, Form1->tv1, 0, 0); // ends with the pane's model reset
    const auto t1 = Clock::now();
    const QPixmap firstScreen = Form1->tv2->grab(); // the first paint of the expanded pane
    const auto t2 = Clock::now();
    WriteListingFile(Form1->tv2->Tree(), QString::fromStdString(out));
    const auto t3 = Clock::now();
    // The last screen of the pane, then the pane cleared and drawn empty.
    const std::size_t nodes = Form1->tv2->Tree().NodeCount();
    Form1->tv2->scrollToBottom();
    const QPixmap lastScreen = Form1->tv2->grab();
    const auto t4 = Clock::now();
    Form1->tv2->ClearNodes();
    const QPixmap emptyPane = Form1->tv2->grab();
    const auto t5 = Clock::now();
    std::printf("%.6f %.6f %.6f %zu %.6f %.6f\n", Seconds(t0, t1), Seconds(t2, t3),
                Seconds(t1, t2), nodes, Seconds(t3, t4), Seconds(t4, t5));
    return firstScreen.isNull() || lastScreen.isNull() || emptyPane.isNull() ? 1 : 0;
}

// --- child: the folder-tree core alone, for its memory per node ------------------------------

int ChildCore(const std::string& path, int depth) {
    LinuxNamespace ns;
    FolderTree tree(ns);
    tree.SetObjectTypes(otFolders | otNonFolders);
    const std::string depthText = std::to_string(depth);
    // The list pane's handlers: the depth box read at every expansion, "All files".
    tree.OnExpanding = [&](FolderTree& t, NodeId n, bool& allow) {
        if (static_cast<std::int64_t>(t.Level(n)) > std::int64_t{StrToInt(depthText)} - 2)
            allow = false;
    };
    tree.OnAddFolder = [](FolderTree&, const TShellFolder& item, bool& canAdd) {
        canAdd = PassesMask(item.DisplayName(), "*.*");
    };
    tree.Loaded();
    const long before = StatusKb("VmRSS:");
    const auto t0 = Clock::now();
    tree.SuspendDrawing();
    tree.ClearNodes();
    tree.SetRoot(path);
    tree.ExpandAll();
    const auto t1 = Clock::now();
    const long peak = StatusKb("VmHWM:");
    tree.ResumeDrawing();
    std::size_t names = 0;
    for (NodeId n = 0; n < tree.NodeCount(); ++n) {
        const std::string_view text = tree.Text(n);
        const std::string_view id = tree.Item(n).RelativeId();
        names += text.size() + (id.data() != text.data() ? id.size() : 0);
    }
    std::printf("%zu %zu %ld %ld %.6f\n", tree.NodeCount(), names, before, peak, Seconds(t0, t1));
    return 0;
}

// --- parent ----------------------------------------------------------------------------------

struct Options {
    std::vector<std::uint64_t> sizes = {10000, 200000, 1000000};
    std::uint64_t seed = 1;
    int depth = 12;
    int runs = 5;
    std::string workdir = "/tmp/ravelmark-bench";
    std::vector<std::string> dirs;
};

double Bench(const std::string& label, const std::string& path, const Options& o) {
    const std::string self = "/proc/self/exe";
    const std::string selfPath = std::filesystem::read_symlink(self).string();
    const std::string levels = std::to_string(o.depth - 1); // tree's levels below the top
    const std::string treeOut = o.workdir + "/out-tree.txt";
    const std::string findOut = o.workdir + "/out-find.txt";
    const std::string ourOut = o.workdir + "/out-ravelmark.txt";

    std::vector<double> treeWall, findWall, drop, save, paint, job, scroll, clear;
    long treePeak = 0, findPeak = 0, ourPeak = 0;
    std::size_t nodes = 0;
    for (int run = 0; run <= o.runs; ++run) { // run 0 warms the caches and is not counted
        const auto t = Run({"tree", "-n", "--noreport", "-i", "-L", levels, path}, treeOut);
        const auto f = Run({"find", path, "-maxdepth", levels}, findOut);
        const auto r =
            Run({selfPath, "--child-pipeline", path, std::to_string(o.depth), ourOut}, "");
        std::istringstream in(r.output);
        double d = 0, s = 0, p = 0, sc = 0, cl = 0;
        in >> d >> s >> p >> nodes >> sc >> cl;
        if (run == 0)
            continue;
        treeWall.push_back(t.wall);
        findWall.push_back(f.wall);
        drop.push_back(d);
        save.push_back(s);
        paint.push_back(p);
        scroll.push_back(sc);
        clear.push_back(cl);
        job.push_back(d + s);
        treePeak = std::max(treePeak, t.peakKb);
        findPeak = std::max(findPeak, f.peakKb);
        ourPeak = std::max(ourPeak, r.peakKb);
    }
    const auto core = Run({selfPath, "--child-core", path, std::to_string(o.depth)}, "");
    std::istringstream in(core.output);
    std::size_t coreNodes = 0, names = 0;
    long before = 0, peak = 0;
    double coreWall = 0;
    in >> coreNodes >> names >> before >> peak >> coreWall;
    const double perNode =
        coreNodes ? (double(peak - before) * 1024 - double(names)) / double(coreNodes) : 0;

    const double tw = Median(treeWall);
    const double ratio = Median(job) / tw;
    std::printf("\n%s: %s, depth %d (tree -L %s), %d runs after a warm-up\n", label.c_str(),
                path.c_str(), o.depth, levels.c_str(), o.runs);
    std::printf("  %-26s %10s %8s %10s %8s %10s\n", "", "wall ms", "x tree", "peak MB", "x tree",
                "lines");
    auto row = [&](const char* name, double wall, long kb, std::size_t lines) {
        std::printf("  %-26s %10.1f %8.2f %10.1f %8.2f %10zu\n", name, wall * 1000, wall / tw,
                    kb / 1024.0, double(kb) / double(std::max(treePeak, 1L)), lines);
    };
    row("tree", tw, treePeak, CountLines(treeOut));
    row("find", Median(findWall), findPeak, CountLines(findOut));
    row("ravelmark drop + save", Median(job), ourPeak, CountLines(ourOut));
    std::printf("    of which the drop (with the model reset) %.1f ms, the save %.1f ms\n",
                Median(drop) * 1000, Median(save) * 1000);
    std::printf("  view: first paint of the expanded pane %.1f ms, scroll to the end and paint "
                "%.1f ms, clear and paint %.1f ms; nodes %zu\n",
                Median(paint) * 1000, Median(scroll) * 1000, Median(clear) * 1000, nodes);
    std::printf("  core alone: %.1f ms, %zu nodes, %.1f bytes/node beyond %zu bytes of names\n",
                coreWall * 1000, coreNodes, perNode, names);
    if (Median(job) > Median(findWall))
        std::printf("  NOTE: slower than find\n");
    return ratio;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 5 && std::strcmp(argv[1], "--child-pipeline") == 0)
            return ChildPipeline(argv[2], std::atoi(argv[3]), argv[4]);
        if (argc >= 4 && std::strcmp(argv[1], "--child-core") == 0)
            return ChildCore(argv[2], std::atoi(argv[3]));

        Options o;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
            if (a == "--sizes") {
                o.sizes.clear();
                std::istringstream list(next());
                std::string item;
                while (std::getline(list, item, ','))
                    if (!item.empty())
                        o.sizes.push_back(std::stoull(item));
            } else if (a == "--seed") {
                o.seed = std::stoull(next());
            } else if (a == "--depth") {
                o.depth = std::stoi(next());
            } else if (a == "--runs") {
                o.runs = std::stoi(next());
            } else if (a == "--workdir") {
                o.workdir = next();
            } else {
                o.dirs.push_back(a);
            }
        }
        std::filesystem::create_directories(o.workdir);
        double ratio200k = -1;
        for (const auto size : o.sizes) {
            const auto t0 = Clock::now();
            const auto tree = bench::GenerateTree(o.workdir, size, o.seed);
            std::printf("generated %llu entries (seed %llu) in %.1f s\n",
                        static_cast<unsigned long long>(size),
                        static_cast<unsigned long long>(o.seed), Seconds(t0, Clock::now()));
            const double ratio = Bench("generated " + std::to_string(size), tree.path, o);
            if (size == 200000)
                ratio200k = ratio;
        }
        for (const auto& dir : o.dirs)
            Bench("directory", dir, o);
        if (ratio200k >= 0)
            std::printf("\nratio_vs_tree: %.3f\n", ratio200k);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ravelmark_bench: %s\n", e.what());
        return 1;
    }
}
