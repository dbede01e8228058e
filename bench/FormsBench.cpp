/*
 * Times the saving of one pane in the listing's forms against tree listing the same folder. Each
 * round runs tree twice and then this program again as a child, whose numbers are sorted into
 * figures for each step; the table printed at the end shows medians over the counted rounds. The
 * steps have the same order in kStepNames, in the child's output and in the numbers of the saved
 * files, so a change of order concerns all three.
 */
#include "FormsBench.h"

#include "ListingForms.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace ravelmark::bench {

namespace {

// The listing, then each form in the save dialog's order, then "Copy List".
constexpr std::size_t kSteps = 1 + kListingFormCount + 1;

// In the order of ListingForm after the first one.
constexpr const char* kStepNames[kSteps] = {
    "listing (Save list)", "text file (form)", "tree lines", "Markdown", "web page", "CSV",
    "JSON", "Copy List"};

} // namespace

void BenchForms(const std::string& label, const std::string& path, int depth,
                const BenchSetting& s) {
    // Resolved through /proc, so the child is the running executable itself, whatever name or
    // working directory it was started with.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string outDir = s.runDir + "/forms";
    std::filesystem::create_directories(outDir);
    // tree counts levels from the first one below the top folder: a depth of 12 becomes -L 11.
    const std::string levels = std::to_string(depth - 1);
    // tree lists no hidden entry, as the pane does not; -s and -D have it read every entry's
    // size and date, as the forms with details do.
    const std::vector<std::string> treePlain = {"tree", "-n", "--noreport", "-i", "-L", levels,
                                                path};
    const std::vector<std::string> treeDetails = {"tree", "-n", "--noreport", "-i", "-s", "-D",
                                                  "-L", levels, path};

    std::vector<double> plainWall, detailsWall, detailsCpu, detailsPeak;
    std::vector<std::vector<double>> wall(kSteps), cpu(kSteps), growth(kSteps);
    double nodes = 0;
    for (int run = 0; run <= s.runs; ++run) { // round 0 warms the caches and is not counted
        const auto p = Run(treePlain, outDir + "/tree.txt");
        const auto d = Run(treeDetails, outDir + "/tree-s-D.txt");
        const auto c = Run({self, "--child-forms", path, std::to_string(depth), outDir}, "");
        std::istringstream in(c.output);
        std::vector<double> numbers;
        for (double v; in >> v;)
            numbers.push_back(v);
        // One node count, then three figures for each step: with eight steps that is 25 numbers.
        // Parsing stops at the first thing that is not a number, so a short or garbled output is
        // caught here, in the warm-up round as well.
        if (numbers.size() != 1 + 3 * kSteps)
            throw std::runtime_error("the forms' child printed no figures");
        if (run == 0)
            continue;
        plainWall.push_back(p.wall);
        detailsWall.push_back(d.wall);
        detailsCpu.push_back(d.cpu);
        detailsPeak.push_back(double(d.peakKb));
        nodes = numbers[0];
        for (std::size_t k = 0; k < kSteps; ++k) {
            // Step 2, for example, takes numbers 7, 8 and 9.
            wall[k].push_back(numbers[1 + 3 * k]);
            cpu[k].push_back(numbers[2 + 3 * k]);
            growth[k].push_back(numbers[3 + 3 * k]);
        }
    }

    // Step 0, the plain listing, is the base of both "x listing" columns, so its own row shows
    // 1.00 there.
    const double listing = Median(wall[0]);
    const double listingCpu = Median(cpu[0]);
    const double treeSD = Median(detailsWall);
    std::printf("\nthe listing's forms: %s: %s, depth %d, a pane of %.0f nodes, %d round%s after "
                "a warm-up\n",
                label.c_str(), path.c_str(), depth, nodes, s.runs, s.runs == 1 ? "" : "s");
    std::printf("  tree %.1f ms, tree -s -D %.1f ms (CPU %.1f ms, peak %.1f MB)\n",
                Median(plainWall) * 1000, treeSD * 1000, Median(detailsCpu) * 1000,
                Median(detailsPeak) / 1024);
    std::printf("  %-20s %9s %10s %9s %10s %13s %14s %8s\n", "saved as", "wall ms", "x listing",
                "CPU ms", "x listing", "x tree -s -D", "growth B/node", "file MB");
    for (std::size_t k = 0; k < kSteps; ++k) {
        const bool isForm = k >= 1 && k <= kListingFormCount;
        // Step k holds form k - 1. The listing and "Copy List" fall back to the first form, which
        // gives the listing its file extension; isForm keeps that form's needsDetails out of their
        // rows.
        const auto form = static_cast<ListingForm>(isForm ? k - 1 : 0);
        const char* name = kStepNames[k];
        const double w = Median(wall[k]);
        const double c = Median(cpu[k]);
        // The growth is in kB: 20000 kB over 100000 nodes give 204.8 bytes a node.
        const double perNode = nodes > 0 ? Median(growth[k]) * 1024 / nodes : 0;
        double mb = 0;
        // Step 0 has a file too, form-0; for "Copy List", the last step, none is looked up and the
        // column shows 0.0.
        if (k <= kListingFormCount) {
            std::error_code ignored;
            const std::string file = outDir + "/form-" + std::to_string(k) + "." +
                                     std::string(InfoOf(form).extension);
            mb = double(std::filesystem::file_size(file, ignored)) / 1e6;
        }
        std::printf("  %-20s %9.1f %10.2f %9.1f %10.2f %13.2f %14.1f %8.1f%s\n", name, w * 1000,
                    w / listing, c * 1000, c / listingCpu, w / treeSD, perNode, mb,
                    isForm && InfoOf(form).needsDetails ? "  (sizes and dates)" : "");
    }
    std::error_code ignored; // the forms of a large pane take several hundred MB
    // Also removes the two tree outputs, which were written into the same folder.
    std::filesystem::remove_all(outDir, ignored);
}

} // namespace ravelmark::bench
