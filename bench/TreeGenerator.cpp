#include "TreeGenerator.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <sys/file.h>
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

namespace fs = std::filesystem;

void MakeRandomTree(const std::string& top, std::uint64_t entries, std::uint64_t seed) {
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
}

// Every folder and file below `top` and `top` itself without (or with) write permission for
// anyone. Links are left alone: their own mode means nothing, and what they lead to is either in
// the tree or not ours.
void SetWritable(const std::string& top, bool writable) {
    constexpr auto kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const auto options = writable ? fs::perm_options::add : fs::perm_options::remove;
    fs::permissions(top, writable ? fs::perms::owner_write : kWrite, options);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        if (!entry.is_symlink())
            fs::permissions(entry.path(), writable ? fs::perms::owner_write : kWrite, options);
    }
}

// The lock on one tree's making, held from the check for a complete tree to its stamp.
class TreeLock {
public:
    explicit TreeLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0)
            throw std::runtime_error("cannot open the lock " + path);
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR)
                throw std::runtime_error("cannot lock " + path);
        }
    }
    ~TreeLock() { ::close(fd_); } // the lock ends with its descriptor
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;

private:
    int fd_;
};

// Makes the tree `name` in `parent` with `make` unless a complete one is there, and leaves it
// read-only. The stamp ".complete-<stampName>" beside it says that it is complete.
void MakeOnce(const std::string& parent, const std::string& name, const std::string& stampName,
              const std::function<void(const std::string& top)>& make) {
    const std::string top = parent + "/" + name;
    const std::string stamp = parent + "/.complete-" + stampName;
    const TreeLock lock(parent + "/.lock-" + name);
    if (::access(stamp.c_str(), F_OK) == 0) {
        // Made complete by a run from before trees were left read-only.
        struct stat st{};
        if (::stat(top.c_str(), &st) == 0 && (st.st_mode & 0222) != 0)
            SetWritable(top, false);
        return;
    }
    if (fs::exists(fs::symlink_status(top))) {
        SetWritable(top, true); // a read-only folder's entries cannot be removed but by root
        fs::remove_all(top);
    }
    fs::create_directories(top);
    make(top);
    SetWritable(top, false);
    MakeFile(stamp);
}

} // namespace

GeneratedTree GenerateTree(const std::string& parent, std::uint64_t entries, std::uint64_t seed) {
    const std::string name = "tree-" + std::to_string(entries) + "-" + std::to_string(seed);
    // The stamp's name is older than the others' and kept, so that trees made before stay valid.
    MakeOnce(parent, name, std::to_string(entries) + "-" + std::to_string(seed),
             [&](const std::string& top) { MakeRandomTree(top, entries, seed); });
    return {parent + "/" + name, entries};
}

GeneratedTree GenerateFolderTree(const std::string& parent, std::uint64_t folders) {
    const std::string name = "folders-" + std::to_string(folders);
    MakeOnce(parent, name, name, [&](const std::string& top) {
        constexpr std::uint64_t kFanOut = 10;
        // Breadth first: folder k's sub-folders are numbers 10k+1 to 10k+10 (the top is 0).
        std::vector<std::string> paths{top};
        paths.reserve(folders + 1);
        for (std::uint64_t serial = 1; serial <= folders; ++serial) {
            const std::string path =
                paths[(serial - 1) / kFanOut] + "/dir" + std::to_string(serial);
            MakeFolder(path);
            MakeFile(path + "/file" + std::to_string(serial) + ".txt");
            paths.push_back(path);
        }
    });
    return {parent + "/" + name, 2 * folders};
}

GeneratedTree GenerateWideTree(const std::string& parent, std::uint64_t folders) {
    const std::string name = "wide-" + std::to_string(folders);
    MakeOnce(parent, name, name, [&](const std::string& top) {
        for (std::uint64_t serial = 1; serial <= folders; ++serial) {
            const std::string path = top + "/dir" + std::to_string(serial);
            MakeFolder(path);
            MakeFile(path + "/file" + std::to_string(serial) + ".txt");
        }
    });
    return {parent + "/" + name, 2 * folders};
}

GeneratedTree GenerateLinkLadder(const std::string& parent, int steps) {
    const std::string name = "ladder-" + std::to_string(steps);
    auto step = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "step%02d", i);
        return std::string(text);
    };
    MakeOnce(parent, name, name, [&](const std::string& top) {
        for (int i = 0; i < steps; ++i)
            MakeFolder(top + "/" + step(i));
        // Relative, so that the ladder reads the same wherever it is seen from (a share too).
        for (int i = 0; i + 1 < steps; ++i) {
            for (const char* link : {"/a", "/b"}) {
                const std::string at = top + "/" + step(i) + link;
                if (::symlink(("../" + step(i + 1)).c_str(), at.c_str()) != 0)
                    throw std::runtime_error("cannot create " + at);
            }
        }
    });
    // Every level but the top holds two links per entry above it.
    const std::uint64_t entries = steps > 1 ? (std::uint64_t{1} << steps) - 2 : 0;
    return {parent + "/" + name + "/" + step(0), entries};
}

} // namespace ravelmark::bench
