#pragma once

// Removing the temporary trees that the tests make, by descriptors, so that trees deeper than
// PATH_MAX go too.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace ravelmark::testing {

inline void RemoveAt(int dirFd, const char* name) {
    if (::unlinkat(dirFd, name, 0) == 0)
        return;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        DIR* dir = ::fdopendir(fd);
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        for (const auto& child : names)
            RemoveAt(::dirfd(dir), child.c_str());
        ::closedir(dir);
    }
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

} // namespace ravelmark::testing
