#pragma once

// A chain of folders far deeper than PATH_MAX, for the tests of long paths.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace ravelmark::testing {

// Makes `levels` nested folders with 200-byte names below `dir`, with "leaf.txt" in the last, and
// sets `deep` to the last folder's path. Made with mkdirat, one level at a time: no single path
// call could make it. Use under ASSERT_NO_FATAL_FAILURE.
inline void MakeDeepChain(const std::string& dir, int levels, std::string& deep) {
    const std::string component(200, 'd');
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    deep = dir;
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(fd, component.c_str(), 0755), 0);
        const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        deep += "/" + component;
    }
    ::close(::openat(fd, "leaf.txt", O_CREAT | O_WRONLY, 0644));
    ::close(fd);
}

} // namespace ravelmark::testing
