#pragma once

// What the tests of "Save list"'s file handling share: a list pane whose listing spans more than
// one write block, a temporary folder that other users may enter, the outcome of a save as
// text, and two users made for the test (useradd) to save as someone other than root.

#include "Exceptions.h"
#include "FakeNamespace.h"
#include "FolderTree.h"
#include "ListingFile.h"
#include "ListingWriter.h"
#include "LongListingTree.h"
#include "RemoveTree.h"
#include "TestUsers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace ravelmark::testing {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the file at `path` holds exactly `expected`; a failure shows the sizes and the first
// bytes, not a whole listing.
inline ::testing::AssertionResult Holds(const std::string& path, const std::string& expected) {
    const std::string actual = ReadBytes(path);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto shortly = [](const std::string& text) {
        return std::to_string(text.size()) + " bytes \"" + text.substr(0, 40) +
               (text.size() > 40 ? "...\"" : "\"");
    };
    return ::testing::AssertionFailure()
           << path << " holds " << shortly(actual) << ", not " << shortly(expected);
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                names.insert(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

inline struct stat LinkStat(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        st.st_mode = 0;
    return st;
}

inline std::string CreateError(const std::string& path) {
    return "EFCreateError: Cannot create file " + path;
}

inline std::string WriteError(const std::string& path) {
    return "EWriteError: Cannot write file " + path;
}

class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ravelmark-save-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(::chmod(pattern, 0755), 0); // the test's users reach the folders below
        BuildLongListingTree(ns, tree, 8000);
        WriteListing(tree, [this](std::string_view line) { listing.append(line); });
        ASSERT_GT(listing.size(), 256u * 1024u); // more than one write block
    }

    void TearDown() override { RemoveAt(AT_FDCWD, dir.c_str()); }

    // "saved", or the error's class and message. `interrupted` receives what a save reports of
    // earlier saves into the folder that were killed.
    std::string Save(const std::string& path, FileCalls& calls = FileCalls::System()) {
        interrupted.clear();
        try {
            interrupted =
                WriteListingFile(tree, QFile::decodeName(QByteArray::fromStdString(path)), calls);
        } catch (const EStreamError& e) {
            return std::string(e.ClassName()) + ": " + e.Message();
        }
        return "saved";
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    FakeNamespace ns;
    FolderTree tree{ns};
    std::string dir;
    std::string listing; // what the pane writes
    std::vector<InterruptedSave> interrupted;
};

} // namespace ravelmark::testing
