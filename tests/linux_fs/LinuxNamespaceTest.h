#pragma once

// The Linux namespace over a temporary home with its own mount table, for the namespace's
// tests: items made as the folder tree makes them (owning their ids), enumerations listed in
// the namespace's order with the questions the tree asks about each child.

#include "LinuxNamespace.h"
#include "PathText.h"
#include "RemoveTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace ravelmark::testing {

inline constexpr TShellObjectTypes kAll = otFolders | otNonFolders;

inline void WriteFile(const std::string& path, std::string_view text = "x") {
    std::ofstream(path, std::ios::binary) << text;
}

inline void MakeDir(const std::string& path) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

inline void MakeLink(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// What an enumeration yielded, with the questions the folder tree asks about each child right
// after it is yielded (so they go through the enumeration's open descriptor).
struct Listed {
    const TShellFolder* item;
    std::string display;
    bool hasSubFolders;
    bool hasItems;
};

// A temporary home with its own tables, and items that own their ids, as the folder tree's
// name store does.
class LinuxNamespaceTest : public ::testing::Test {
protected:
    std::string root;
    std::string home;
    LinuxNamespaceOptions options;
    std::unique_ptr<LinuxNamespace> ns;

    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "ravelmark-ns-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = *NormaliseAbsolutePath(pattern);
        home = root + "/home";
        MakeDir(home);
        MakeDir(root + "/tree");
        options.home = home;
        options.systemDataDir = root + "/usr-share";
        options.systemConfigDir = root + "/etc-xdg";
        options.mountInfoPath = root + "/mountinfo";
        options.diskByLabelDir = root + "/by-label";
        options.sysDevBlockDir.clear();
        WriteFile(options.mountInfoPath, "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n");
    }

    void TearDown() override {
        if (!root.empty())
            RemoveAt(AT_FDCWD, root.c_str());
    }

    LinuxNamespace& Ns() {
        if (!ns)
            ns = std::make_unique<LinuxNamespace>(options);
        return *ns;
    }

    const TShellFolder& Make(const TShellFolder* parent, std::string_view id, std::uint32_t key,
                             std::uint8_t flags) {
        const std::string& stored = ids_.emplace_back(id);
        return items_.emplace_back(Ns(), parent, stored, key, flags);
    }
    const TShellFolder& Make(const OwnedItem& owned) {
        return Make(&Ns().Desktop(), owned.name, owned.key, owned.flags);
    }
    const TShellFolder& Path(const std::string& path) {
        const auto owned = Ns().ResolvePath(path);
        EXPECT_TRUE(owned) << path;
        return owned ? Make(*owned) : Ns().Desktop();
    }
    const TShellFolder& Special(TRootFolder rf) {
        const auto owned = Ns().ResolveSpecialFolder(rf);
        EXPECT_TRUE(owned) << RootFolderName(rf);
        return owned ? Make(*owned) : Ns().Desktop();
    }

    // The folder's items in the namespace's order; nullopt when it cannot be enumerated.
    std::optional<std::vector<Listed>> List(const TShellFolder& folder, TShellObjectTypes types) {
        auto enumerator = Ns().Enumerate(folder, types);
        if (!enumerator)
            return std::nullopt;
        std::vector<Listed> out;
        ItemRecord record;
        while (enumerator->Next(record)) {
            const TShellFolder& item = Make(&folder, record.name, record.key, record.flags);
            out.push_back({&item, item.DisplayName(), item.HasSubFolders(), item.HasItems(types)});
        }
        std::stable_sort(out.begin(), out.end(), [&](const Listed& a, const Listed& b) {
            return Ns().Compare(folder, *a.item, *b.item) < 0;
        });
        return out;
    }

    std::vector<std::string> Names(const TShellFolder& folder, TShellObjectTypes types) {
        std::vector<std::string> names;
        if (const auto listed = List(folder, types))
            for (const auto& l : *listed)
                names.push_back(l.display);
        return names;
    }

    const Listed* Find(const std::vector<Listed>& listed, std::string_view display) {
        for (const auto& l : listed)
            if (l.display == display)
                return &l;
        return nullptr;
    }

private:
    std::deque<std::string> ids_;
    std::deque<TShellFolder> items_;
};

} // namespace ravelmark::testing
