#pragma once

// Folders made on disk for the command's tests: a temporary folder removed at the end, and a
// tree of odd names (control bytes, ill-formed UTF-8, markup and quotes of every form, an emoji,
// a 255-byte name, names that collate by digit value and by accent, hidden items, a ".hidden"
// file, links to folders, one leading back up, a dangling link, a named pipe, a folder with an
// extension, a deep chain).

#include "RemoveTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ravelmark::testing {

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ravelmark-cli-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        path_ = pattern;
        ::chmod(path_.c_str(), 0755); // users made by a test may enter it
    }
    ~TemporaryFolder() { RemoveAt(AT_FDCWD, path_.c_str()); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline void MakeFile(const std::string& path, std::string_view bytes = {}) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void MakeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The odd-names tree at `base`/odd; returns that folder.
inline std::string MakeOddTree(const std::string& base) {
    const std::string root = base + "/odd";
    MakeFolder(root);
    for (const char* name :
         {"tab\there.txt", "ctl\x01\x7f.doc", "bad\xff\xfe utf8.txt", "<b>&amp;\"'.html",
          "comma,\"quote\".csv", "*star*_[md]#`x`.md", "emoji \xF0\x9F\x98\x80.txt",
          "  lead space.doc", "Notes 9.txt", "Notes 10.txt", "\xC3\x84pfel.txt", "Zebra.txt",
          "apfel.txt", "no extension", "line\nfeed.txt", "back\\slash.doc", "colon:x.txt"})
        MakeFile(root + "/" + name, "some bytes");
    MakeFile(root + "/" + std::string(251, 'n') + ".txt");
    MakeFile(root + "/.dot-hidden.txt");
    MakeFile(root + "/listed-hidden.txt");
    MakeFile(root + "/.hidden", "listed-hidden.txt\nhidden-folder\n");
    MakeFolder(root + "/hidden-folder/inside");
    MakeFolder(root + "/.dot-folder");
    MakeFile(root + "/.dot-folder/in-hidden.txt");
    MakeFolder(root + "/x.doc/inner");
    MakeFile(root + "/x.doc/inner/f.txt");
    MakeFolder(root + "/empty");
    MakeFolder(root + "/deep/1/2/3/4/5");
    MakeFile(root + "/deep/1/a.doc");
    MakeFile(root + "/deep/1/2/b.txt", "bb");
    MakeFile(root + "/deep/1/2/3/c.md");
    MakeFile(root + "/deep/1/2/3/4/5/e.txt");
    MakeFolder(root + "/Folder 10");
    MakeFolder(root + "/Folder 9");
    MakeFolder(root + "/dir\ttab");
    MakeFile(root + "/dir\ttab/in.txt");
    if (::symlink("..", (root + "/deep/1/up").c_str()) != 0 ||
        ::symlink("deep", (root + "/to-deep").c_str()) != 0 ||
        ::symlink("nowhere", (root + "/broken").c_str()) != 0 ||
        ::symlink("Zebra.txt", (root + "/to-file.txt").c_str()) != 0 ||
        ::mkfifo((root + "/pipe").c_str(), 0644) != 0)
        throw std::runtime_error("cannot make the links and the pipe");
    return root;
}

} // namespace ravelmark::testing
