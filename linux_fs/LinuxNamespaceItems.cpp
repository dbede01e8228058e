// Naming the namespace's items: the options that say where the user's folders are, special
// folders, names, order and icons. Resolving paths and renaming are in LinuxNamespacePaths.cpp.

#include "LinuxNamespace.h"

#include "NaturalCompare.h"
#include "PathText.h"
#include "PosixDir.h"
#include "UserDirs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace ravelmark {

namespace {

// Gives an empty view for a key outside these five. GetName asks only for the five, so the empty
// case never shows as a name there.
std::string_view VirtualName(std::uint32_t key) noexcept {
    switch (key) {
    case lkDesktop:
        return "Desktop";
    case lkHome:
        return "Home";
    case lkComputer:
        return "Computer";
    case lkNetwork:
        return "Network";
    case lkTrash:
        return "Trash";
    default:
        return {};
    }
}

// The desktop's own folders come first, in their fixed order; everything else after them.
int Rank(std::uint32_t key) noexcept {
    switch (key) {
    case lkHome:
        return 0;
    case lkComputer:
        return 1;
    case lkNetwork:
        return 2;
    case lkTrash:
        return 3;
    // The desktop itself, drives, paths and entries all share rank 4, so Compare goes on to its
    // later tests for them.
    default:
        return 4;
    }
}

// A path that cannot be normalised becomes empty, which Complete then treats like one that was
// never given.
void NormaliseInPlace(std::string& path) {
    if (!path.empty())
        path = NormaliseAbsolutePath(path).value_or(std::string());
}

} // namespace

LinuxNamespaceOptions LinuxNamespaceOptions::FromEnvironment() {
    LinuxNamespaceOptions options;
    options.home = HomeDirectory();
    options.configHome = AbsolutePathFromEnvironment("XDG_CONFIG_HOME");
    options.dataHome = AbsolutePathFromEnvironment("XDG_DATA_HOME");
    options.Complete();
    return options;
}

// Fills each user folder that is still empty. The order matters: the home comes first because the
// other defaults are built on it, and configHome must be settled before user-dirs.dirs can be
// looked for inside it.
void LinuxNamespaceOptions::Complete() {
    // Done before the tests for empty below, so that an unusable path also gets its default.
    for (std::string* path : {&home, &configHome, &dataHome, &desktopDir, &documentsDir,
                              &templatesDir, &systemDataDir, &systemConfigDir})
        NormaliseInPlace(*path);
    if (home.empty())
        home = HomeDirectory();
    if (configHome.empty())
        configHome = home + "/.config";
    if (dataHome.empty())
        dataHome = home + "/.local/share";
    // With all three folders given there is nothing to look up, and the file is not read.
    if (!desktopDir.empty() && !documentsDir.empty() && !templatesDir.empty())
        return;
    std::string text;
    UserDirs dirs;
    const std::string file = configHome + "/user-dirs.dirs";
    // At most 1 MiB (1 << 20 bytes) is asked for. When the read fails, `dirs` stays empty and the
    // three folders fall back to their plain names under the home.
    if (posix::ReadRegularFile(AT_FDCWD, file.c_str(), text, std::size_t{1} << 20))
        dirs = ParseUserDirs(text, home);
    // A path already set wins, then the one found in the file, then the fallback: with home
    // "/home/u" and neither of the others, the desktop becomes "/home/u/Desktop". `found` is moved
    // from, so each field of `dirs` can serve one call only.
    auto fill = [this](std::string& target, std::string& found, std::string_view fallback) {
        if (target.empty())
            target = !found.empty() ? std::move(found) : home + "/" + std::string(fallback);
    };
    fill(desktopDir, dirs.desktop, "Desktop");
    fill(documentsDir, dirs.documents, "Documents");
    fill(templatesDir, dirs.templates, "Templates");
}

// ResolvePath looks at the disk through Ask, so this may wait on a slow mount. A folder that is
// itself a listed mount point comes back as a lkDrive item, not as lkPath.
std::optional<OwnedItem> LinuxNamespace::ExistingFolder(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    std::optional<OwnedItem> item = ResolvePath(path);
    // Files and dangling links resolve to an item too, but without the folder flag.
    if (!item || (item->flags & ifFolder) == 0)
        return std::nullopt;
    return item;
}

std::optional<OwnedItem> LinuxNamespace::ResolveSpecialFolder(TRootFolder rf) {
    // Virtual folders are built from their tag and key alone, so they resolve without touching the
    // disk.
    const auto virtualFolder = [](std::string_view tag, std::uint32_t key) {
        return std::optional<OwnedItem>(OwnedItem{std::string(tag), key, kFolderFlags});
    };
    // xdg-user-dirs writes "$HOME/" for a user directory that is switched off.
    const auto userDir = [this](const std::string& dir) -> std::optional<OwnedItem> {
        // Without this test a switched-off folder would resolve to the whole home folder.
        if (dir == options_.home)
            return std::nullopt;
        return ExistingFolder(dir);
    };
    switch (rf) {
    case TRootFolder::rfDesktop:
        return virtualFolder(kDesktopTag, lkDesktop);
    case TRootFolder::rfMyComputer:
        return virtualFolder(kComputerTag, lkComputer);
    case TRootFolder::rfNetwork:
        return virtualFolder(kNetworkTag, lkNetwork);
    case TRootFolder::rfRecycleBin:
        return virtualFolder(kTrashTag, lkTrash);
    case TRootFolder::rfDesktopDirectory:
        // Not passed through userDir: a desktop directory set to the home itself is still given.
        return ExistingFolder(options_.desktopDir);
    case TRootFolder::rfPersonal:
        return userDir(options_.documentsDir);
    case TRootFolder::rfTemplates:
        return userDir(options_.templatesDir);
    case TRootFolder::rfAppData:
        return ExistingFolder(options_.dataHome);
    case TRootFolder::rfPrograms:
    case TRootFolder::rfStartMenu:
        return ExistingFolder(options_.dataHome + "/applications");
    case TRootFolder::rfStartup:
        return ExistingFolder(options_.configHome + "/autostart");
    case TRootFolder::rfCommonPrograms:
    case TRootFolder::rfCommonStartMenu:
        return ExistingFolder(options_.systemDataDir + "/applications");
    case TRootFolder::rfCommonStartup:
        return ExistingFolder(options_.systemConfigDir + "/autostart");
    case TRootFolder::rfFonts:
        return ExistingFolder(options_.systemDataDir + "/fonts");
    default:
        // Control panel, printers, print hood, favourites, internet, send-to, recent and the
        // common desktop have no counterpart on a freedesktop system.
        return std::nullopt;
    }
}

// For NameKind::Parsing gives the item's path where it has one, for any other kind the name to
// show. `out` is cleared first because AppendShownName adds to what is there.
void LinuxNamespace::GetName(const TShellFolder& item, NameKind kind, std::string& out) {
    out.clear();
    switch (item.Key()) {
    case lkDesktop:
    case lkHome:
        // The desktop and the home are virtual items backed by a real directory, so their parsing
        // name is that directory's path.
        if (kind == NameKind::Parsing)
            out = item.Key() == lkDesktop ? options_.desktopDir : options_.home;
        else
            out = VirtualName(item.Key());
        return;
    case lkComputer:
    case lkNetwork:
    case lkTrash:
        out = VirtualName(item.Key()); // no path of their own: the parsing path is the name
        return;
    case lkDrive:
        if (kind == NameKind::Parsing) {
            out = item.RelativeId();
        } else {
            // Drive names come from the table that listed the drive; a drive resolved some
            // other way reads it again.
            const Drive* drive = FindDrive(item.RelativeId());
            // FindDrive is asked again after the read, since the table has been renewed. If the
            // drive is still not listed, the end of its mount point serves as its name:
            // "/media/u/USB" shows as "USB".
            if (drive == nullptr) {
                ReadDrivesNow();
                drive = FindDrive(item.RelativeId());
            }
            AppendShownName(out, drive != nullptr ? std::string_view(drive->name)
                                                  : LastComponent(item.RelativeId()));
        }
        return;
    case lkPath:
        if (kind == NameKind::Parsing)
            out = item.RelativeId();
        else
            AppendShownName(out, LastComponent(item.RelativeId()));
        return;
    // An entry's id is just its own name, so its full path has to be put together by FolderPath.
    default:
        if (kind == NameKind::Parsing)
            FolderPath(item, out);
        else
            AppendShownName(out, item.RelativeId());
        return;
    }
}

bool LinuxNamespace::IsShared(const TShellFolder&) {
    return false;
}

// A negative result puts `a` before `b`. The home against the trash gives 0 - 3 = -3, so the home
// comes first whatever the names are. Within a rank, folders come before files.
int LinuxNamespace::Compare(const TShellFolder&, const TShellFolder& a, const TShellFolder& b) {
    if (const int rank = Rank(a.Key()) - Rank(b.Key()); rank != 0)
        return rank;
    if (a.IsFolder() != b.IsFolder())
        return a.IsFolder() ? -1 : 1;
    if (a.Key() == lkDrive && b.Key() == lkDrive) {
        // A drive's id is its mount point, but it shows under its label: ordered by what shows,
        // as entries are, the mount points settling names that show alike.
        std::string nameA;
        std::string nameB;
        // GetName may read the mount table again for a drive it does not find, so comparing two
        // drives can cost a file read.
        GetName(a, NameKind::Display, nameA);
        GetName(b, NameKind::Display, nameB);
        if (const int byName = NaturalCompare(nameA, nameB); byName != 0)
            return byName;
    }
    return NaturalCompare(a.RelativeId(), b.RelativeId());
}

// `open` changes the icon of ordinary folders only; virtual folders and drives look the same
// either way.
std::string LinuxNamespace::IconName(const TShellFolder& item, bool open) {
    switch (item.Key()) {
    case lkDesktop:
        return "user-desktop";
    case lkHome:
        return "user-home";
    case lkComputer:
        return "computer";
    case lkNetwork:
        return "network-workgroup";
    case lkTrash:
        return "user-trash";
    case lkDrive:
        // Tested first, so a drive carrying both flags shows as remote.
        if ((item.Flags() & lfNetwork) != 0)
            return "folder-remote";
        return (item.Flags() & lfRemovable) != 0 ? "drive-removable-media" : "drive-harddisk";
    default:
        // A folder flagged lfLoopCut keeps the closed icon even when `open` is set.
        if (item.IsFolder())
            return open && (item.Flags() & lfLoopCut) == 0 ? "folder-open" : "folder";
        if ((item.Flags() & lfDangling) != 0)
            return "inode-symlink";
        return "text-x-generic";
    }
}

} // namespace ravelmark
