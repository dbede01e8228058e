// The least a walk of real folders can ask of the kernel: each folder the drop reads opened
// relative to its parent without crossing a mount or following a link, read whole with
// getdents64 until it returns nothing, and closed. Nothing is kept, sorted or drawn; links are
// not followed and hidden entries not entered, as the drop's walk with "All files" does not. No
// listing of the same folders can take less time than this on one thread.

#include "BenchChildren.h"
#include "BenchSupport.h"

#include "PosixDir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace ravelmark::bench {

namespace {

struct Dirent64 {
    ino64_t ino;
    off64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

struct FloorWalk {
    std::unique_ptr<char[]> buffer{new char[64 * 1024]};
    std::size_t folders = 0;
    std::size_t entries = 0;

    // Reads the open folder at `level`; its real sub-folders are read when the walk asks
    // whether they have items, that is up to level `last`.
    void Walk(int fd, int level, int last) {
        ++folders;
        std::string subFolders; // their names, each ended by a null
        long got;
        while ((got = ::syscall(SYS_getdents64, fd, buffer.get(), 64 * 1024)) > 0) {
            for (long at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const Dirent64*>(buffer.get() + at);
                at += entry->reclen;
                if (entry->name[0] == '.')
                    continue; // ".", ".." and hidden entries
                ++entries;
                if (entry->type == DT_DIR && level < last)
                    subFolders.append(entry->name, std::strlen(entry->name) + 1);
            }
        }
        // Opened as the drop's walk opens them on a local disk.
        for (std::size_t at = 0; at < subFolders.size(); at = subFolders.find('\0', at) + 1) {
            const posix::UniqueFd child = posix::OpenDirectoryBelow(fd, subFolders.c_str() + at);
            if (child.Valid())
                Walk(child.Get(), level + 1, last);
        }
    }
};

double SystemSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int FloorChild(const std::string& path, int depth) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "ravelmark_bench: cannot open %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    FloorWalk walk;
    const double system0 = SystemSeconds();
    const auto t0 = Clock::now();
    // The drop lists levels 0 to depth - 2 and asks about the folders one level further.
    walk.Walk(fd, 0, depth - 1);
    const auto t1 = Clock::now();
    const double system = SystemSeconds() - system0;
    ::close(fd);
    std::printf("%.6f %.6f %zu %zu\n", Seconds(t0, t1), system, walk.folders, walk.entries);
    return 0;
}

} // namespace ravelmark::bench
