// Naming the namespace's items: the options that say where the user's folders are, resolving
// paths and special folders, names, order, icons and renaming.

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
    default:
        return 4;
    }
}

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

void LinuxNamespaceOptions::Complete() {
    for (std::string* path : {&home, &configHome, &dataHome, &desktopDir, &documentsDir,
                              &templatesDir, &systemDataDir, &systemConfigDir})
        NormaliseInPlace(*path);
    if (home.empty())
        home = HomeDirectory();
    if (configHome.empty())
        configHome = home + "/.config";
    if (dataHome.empty())
        dataHome = home + "/.local/share";
    if (!desktopDir.empty() && !documentsDir.empty() && !templatesDir.empty())
        return;
    std::string text;
    UserDirs dirs;
    const std::string file = configHome + "/user-dirs.dirs";
    if (posix::ReadRegularFile(AT_FDCWD, file.c_str(), text, std::size_t{1} << 20))
        dirs = ParseUserDirs(text, home);
    auto fill = [this](std::string& target, std::string& found, std::string_view fallback) {
        if (target.empty())
            target = !found.empty() ? std::move(found) : home + "/" + std::string(fallback);
    };
    fill(desktopDir, dirs.desktop, "Desktop");
    fill(documentsDir, dirs.documents, "Documents");
    fill(templatesDir, dirs.templates, "Templates");
}

std::optional<OwnedItem> LinuxNamespace::ResolvePath(std::string_view text) {
    std::optional<std::string> path = NormaliseAbsolutePath(text);
    if (!path)
        return std::nullopt;
    struct stat st {};
    struct stat own {};
    if (!posix::StatPath(*path, own, false))
        return std::nullopt;
    std::uint8_t flags = 0;
    if (S_ISLNK(own.st_mode)) {
        flags |= lfSymlink;
        if (!posix::StatPath(*path, st, true))
            return OwnedItem{std::move(*path), lkPath,
                             static_cast<std::uint8_t>(flags | lfDangling)};
    } else {
        st = own;
    }
    if (S_ISDIR(st.st_mode)) {
        flags |= kFolderFlags;
        ReadDrivesNow();
        if (const Drive* drive = FindDrive(*path)) {
            std::uint8_t driveFlags = kFolderFlags;
            if (drive->network)
                driveFlags |= lfNetwork;
            if (drive->removable)
                driveFlags |= lfRemovable;
            return OwnedItem{std::move(*path), lkDrive, driveFlags};
        }
    }
    return OwnedItem{std::move(*path), lkPath, flags};
}

std::optional<OwnedItem> LinuxNamespace::ExistingFolder(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    std::optional<OwnedItem> item = ResolvePath(path);
    if (!item || (item->flags & ifFolder) == 0)
        return std::nullopt;
    return item;
}

std::optional<OwnedItem> LinuxNamespace::ResolveSpecialFolder(TRootFolder rf) {
    const auto virtualFolder = [](std::string_view tag, std::uint32_t key) {
        return std::optional<OwnedItem>(OwnedItem{std::string(tag), key, kFolderFlags});
    };
    // xdg-user-dirs writes "$HOME/" for a user directory that is switched off.
    const auto userDir = [this](const std::string& dir) -> std::optional<OwnedItem> {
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

void LinuxNamespace::GetName(const TShellFolder& item, NameKind kind, std::string& out) {
    out.clear();
    switch (item.Key()) {
    case lkDesktop:
    case lkHome:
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
    default:
        if (kind == NameKind::Parsing)
            FolderPath(item, out);
        else
            AppendShownName(out, item.RelativeId());
        return;
    }
}

bool LinuxNamespace::InTrash(std::string_view path) const {
    const std::string_view trash = trashDir_;
    if (path.starts_with(trash) && (path.size() == trash.size() || path[trash.size()] == '/'))
        return true;
    // No trash, nothing in it.
    struct stat st {};
    if (::stat(trashDir_.c_str(), &st) != 0)
        return false;
    const posix::DevIno trashId = posix::IdentityOf(st);
    std::optional<posix::DevIno> filesId;
    if (::stat(trashFiles_.c_str(), &st) == 0)
        filesId = posix::IdentityOf(st);
    const auto isTrash = [&](const posix::DevIno& id) { return id == trashId || id == filesId; };
    // The item itself: a link to the trash is the link's own entry, and may take a new name.
    const std::string own(path);
    if (::lstat(own.c_str(), &st) == 0 && isTrash(posix::IdentityOf(st)))
        return true;
    // Its folder, reached as the path reaches it, then that folder's real parents up to the top
    // of the tree: a link to a folder deep in the trash has the trash among them, though not in
    // its text.
    const std::size_t slash = own.rfind('/');
    if (slash == std::string::npos)
        return false;
    const std::string folder = slash == 0 ? std::string("/") : own.substr(0, slash);
    posix::UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // The depth a path can reach bounds the climb, whatever the file system answers.
    for (int depth = 0; dir.Valid() && depth < 4096; ++depth) {
        if (::fstat(dir.Get(), &st) != 0)
            return false;
        const posix::DevIno id = posix::IdentityOf(st);
        if (isTrash(id))
            return true;
        posix::UniqueFd parent(::openat(dir.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat up {};
        if (!parent.Valid() || ::fstat(parent.Get(), &up) != 0 || posix::IdentityOf(up) == id)
            return false; // the top: its ".." is itself
        dir = std::move(parent);
    }
    return false;
}

bool LinuxNamespace::CanRename(const TShellFolder& item) {
    // What the trash holds keeps its names: a trashed item's name is also the name of its
    // ".trashinfo" file, which a rename would leave without its item.
    if (item.Key() == lkEntry) {
        const TShellFolder* base = item.Parent();
        while (base != nullptr && base->Key() == lkEntry)
            base = base->Parent();
        if (base == nullptr || base->Key() == lkTrash)
            return false;
        std::string path;
        return FolderPath(item, path) && !InTrash(path);
    }
    if (item.Key() == lkPath)
        return item.RelativeId() != "/" && !posix::IsMountRoot(item.RelativeId()) &&
               !InTrash(item.RelativeId());
    return false; // virtual folders and drives keep their names
}

bool LinuxNamespace::IsShared(const TShellFolder&) {
    return false;
}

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
        GetName(a, NameKind::Display, nameA);
        GetName(b, NameKind::Display, nameB);
        if (const int byName = NaturalCompare(nameA, nameB); byName != 0)
            return byName;
    }
    return NaturalCompare(a.RelativeId(), b.RelativeId());
}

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
        if ((item.Flags() & lfNetwork) != 0)
            return "folder-remote";
        return (item.Flags() & lfRemovable) != 0 ? "drive-removable-media" : "drive-harddisk";
    default:
        if (item.IsFolder())
            return open && (item.Flags() & lfLoopCut) == 0 ? "folder-open" : "folder";
        if ((item.Flags() & lfDangling) != 0)
            return "inode-symlink";
        return "text-x-generic";
    }
}

std::optional<OwnedItem> LinuxNamespace::Rename(const TShellFolder& item,
                                                std::string_view newName) {
    if (!IsAcceptableEntryName(newName) || !CanRename(item))
        return std::nullopt;
    std::string directory;
    std::string_view oldName;
    if (item.Key() == lkEntry) {
        if (item.Parent() == nullptr || !FolderPath(*item.Parent(), directory))
            return std::nullopt;
        oldName = item.RelativeId();
    } else {
        directory = ParentPath(item.RelativeId());
        oldName = LastComponent(item.RelativeId());
    }
    OwnedItem renamed{std::string(newName), item.Key(), item.Flags()};
    if (item.Key() == lkPath) {
        renamed.name = directory;
        AppendComponent(renamed.name, newName);
    }
    if (oldName == newName)
        return renamed;
    const posix::UniqueFd dir = posix::OpenDirectoryHandle(directory);
    const std::string from(oldName);
    const std::string to(newName);
    if (!dir.Valid() || !posix::RenameNoReplace(dir.Get(), from.c_str(), to.c_str()))
        return std::nullopt;
    return renamed;
}

bool IsDirectoryPath(std::string_view text) {
    const std::optional<std::string> path = NormaliseAbsolutePath(text);
    struct stat st {};
    return path && posix::StatPath(*path, st, true) && S_ISDIR(st.st_mode);
}

} // namespace ravelmark
