#include "TreeGenerator.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ravelmark::bench {

namespace {

struct Folder {
    std::string path;
    int depth;
};

constexpr int kMaxDepth = 10;
constexpr std::array<const char*, 10> kExtensions = {".txt", ".doc", ".jpg", ".mp3", ".exe",
                                                     ".dat", ".c",   ".h",   ".pdf", ""};

void MakeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    ::close(fd);
}

void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + path);
}

} // namespace

GeneratedTree GenerateTree(const std::string& parent, std::uint64_t entries, std::uint64_t seed) {
    const std::string top =
        parent + "/tree-" + std::to_string(entries) + "-" + std::to_string(seed);
    const std::string stamp =
        parent + "/.complete-" + std::to_string(entries) + "-" + std::to_string(seed);
    if (::access(stamp.c_str(), F_OK) == 0)
        return {top, entries};
    std::filesystem::remove_all(top);
    std::filesystem::create_directories(top);

    std::mt19937_64 random(seed);
    auto chance = [&](double p) {
        return std::uniform_real_distribution<double>(0, 1)(random) < p;
    };
    auto pick = [&](std::size_t n) {
        return static_cast<std::size_t>(
            std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random));
    };

    // Folders that take new entries. Picking mostly among the newest makes deep chains; picking
    // among all keeps the upper levels growing too.
    std::vector<Folder> open{{top, 0}};
    std::uint64_t made = 0;
    std::uint64_t serial = 0;
    while (made < entries) {
        const bool recent = chance(0.5);
        const std::size_t at = recent
                                   ? open.size() - 1 - pick(std::min<std::size_t>(open.size(), 40))
                                   : pick(open.size());
        const Folder folder = open[at];
        const bool hidden = chance(0.03);
        const std::string prefix = hidden ? "." : "";
        ++serial;
        if (folder.depth < kMaxDepth && chance(0.12)) {
            const std::string name =
                prefix + (chance(0.05) ? "r\xc3\xa9sum\xc3\xa9-" : "dir") + std::to_string(serial);
            const std::string path = folder.path + "/" + name;
            MakeFolder(path);
            ++made;
            if (hidden || chance(0.03))
                continue; // stays empty (or hidden with what it may get later: nothing)
            if (chance(0.02)) {
                // A folder holding hidden entries only.
                for (int k = 0; k < 2 && made < entries; ++k, ++made)
                    MakeFile(path + "/.only-hidden-" + std::to_string(k));
                continue;
            }
            open.push_back({path, folder.depth + 1});
        } else {
            const std::string name =
                prefix + "file" + std::to_string(serial) + kExtensions[pick(kExtensions.size())];
            MakeFile(folder.path + "/" + name);
            ++made;
        }
    }
    MakeFile(stamp);
    return {top, entries};
}

GeneratedTree GenerateFolderTree(const std::string& parent, std::uint64_t folders) {
    const std::string name = "folders-" + std::to_string(folders);
    const std::string top = parent + "/" + name;
    const std::string stamp = parent + "/.complete-" + name;
    if (::access(stamp.c_str(), F_OK) == 0)
        return {top, 2 * folders};
    std::filesystem::remove_all(top);
    std::filesystem::create_directories(top);
    constexpr std::uint64_t kFanOut = 10;
    // Breadth first: folder k's sub-folders are numbers 10k+1 to 10k+10 (the top is 0).
    std::vector<std::string> paths{top};
    paths.reserve(folders + 1);
    for (std::uint64_t serial = 1; serial <= folders; ++serial) {
        const std::string path = paths[(serial - 1) / kFanOut] + "/dir" + std::to_string(serial);
        MakeFolder(path);
        MakeFile(path + "/file" + std::to_string(serial) + ".txt");
        paths.push_back(path);
    }
    MakeFile(stamp);
    return {top, 2 * folders};
}

} // namespace ravelmark::bench
