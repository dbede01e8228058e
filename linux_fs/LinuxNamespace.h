#pragma once

// The Linux desktop's namespace, as a freedesktop file manager shows it: the desktop at the top,
// holding the home folder, "Computer" (the drives), "Network" (network mounts), "Trash" and the
// entries of the desktop directory; below them real folders and files, read with openat and
// getdents64 and never stat'ed one by one.

#include "FolderReader.h"
#include "Mounts.h"
#include "PosixDir.h"
#include "ReaderThread.h"
#include "ShellNamespace.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ravelmark {

// An item's key: what kind of item it is, and so what its relative id holds.
enum LinuxItemKey : std::uint32_t {
    lkDesktop = 1, // relative id: a fixed tag; the desktop directory's entries are its items
    lkHome,        // the user's home folder; a fixed tag
    lkComputer,    // the drives; a fixed tag
    lkNetwork,     // the network mounts; a fixed tag
    lkTrash,       // the entries of the user's trash; a fixed tag
    lkDrive,       // a mount point listed by Computer or Network; the mount point
    lkPath,        // an absolute path resolved as a root; the path
    lkEntry,       // an entry of its parent item's folder; the entry's name bytes
};

// The namespace's own flag bits (ShellNamespace.h leaves those from ifNamespaceBits on to it).
// A bit's meaning depends on the item's key.
inline constexpr std::uint8_t lfSymlink = 0x10;    // entry or path: a symbolic link
inline constexpr std::uint8_t lfLoopCut = 0x20;    // entry: a link back to a folder open on its
                                                   // own ancestor path; it never opens
inline constexpr std::uint8_t lfDangling = 0x40;   // entry or path: a link whose target is missing
inline constexpr std::uint8_t lfUnresolved = 0x80; // entry: a link to a folder whose contents
                                                   // are not known yet (not looked at)
inline constexpr std::uint8_t lfRemovable = 0x40;  // drive: removable media
inline constexpr std::uint8_t lfNetwork = 0x80;    // drive: a network mount

// Where the namespace finds the user's folders and the system's tables. FromEnvironment() is
// what the program uses; the tests fill in a temporary home and their own tables.
struct LinuxNamespaceOptions {
    std::string home;       // $HOME
    std::string configHome; // $XDG_CONFIG_HOME, else home/.config
    std::string dataHome;   // $XDG_DATA_HOME, else home/.local/share
    // From configHome/user-dirs.dirs, else home/Desktop, home/Documents, home/Templates.
    std::string desktopDir;
    std::string documentsDir;
    std::string templatesDir;
    std::string systemDataDir = "/usr/share";
    std::string systemConfigDir = "/etc/xdg";
    std::string mountInfoPath = "/proc/self/mountinfo";
    std::string diskByLabelDir = "/dev/disk/by-label";
    std::string sysDevBlockDir = "/sys/dev/block";

    [[nodiscard]] static LinuxNamespaceOptions FromEnvironment();
    // Fills every empty field that derives from others (reading user-dirs.dirs for the user
    // directories) and normalises the paths. Running it twice changes nothing.
    void Complete();
};

class LinuxNamespace final : public ShellNamespace {
public:
    static constexpr std::uint8_t kFolderFlags = ifFolder | ifHasFolder;
    // The virtual folders' relative ids. Only their keys matter; the tags keep ids non-empty.
    static constexpr std::string_view kDesktopTag = "desktop";
    static constexpr std::string_view kHomeTag = "home";
    static constexpr std::string_view kComputerTag = "computer";
    static constexpr std::string_view kNetworkTag = "network";
    static constexpr std::string_view kTrashTag = "trash";

    explicit LinuxNamespace(
        LinuxNamespaceOptions options = LinuxNamespaceOptions::FromEnvironment());
    ~LinuxNamespace() override;
    LinuxNamespace(const LinuxNamespace&) = delete;
    LinuxNamespace& operator=(const LinuxNamespace&) = delete;

    [[nodiscard]] const LinuxNamespaceOptions& Options() const noexcept { return options_; }

    [[nodiscard]] const TShellFolder& Desktop() override { return desktop_; }
    [[nodiscard]] std::optional<OwnedItem> ResolveSpecialFolder(TRootFolder rf) override;
    // Absolute paths only: a relative text is never looked up against the working directory.
    [[nodiscard]] std::optional<OwnedItem> ResolvePath(std::string_view path) override;
    // Enumerators must not outlive the namespace, and the folder item must outlive its
    // enumerator: while it runs, its open descriptor serves the questions about its children.
    [[nodiscard]] std::unique_ptr<ItemEnumerator> Enumerate(const TShellFolder& folder,
                                                            TShellObjectTypes types) override;
    void GetName(const TShellFolder& item, NameKind kind, std::string& out) override;
    [[nodiscard]] bool HasSubFolders(const TShellFolder& item) override;
    [[nodiscard]] bool HasItems(const TShellFolder& item, TShellObjectTypes types) override;
    [[nodiscard]] FolderFailure LastFailure() const override;
    [[nodiscard]] bool CanRename(const TShellFolder& item) override;
    [[nodiscard]] bool IsShared(const TShellFolder& item) override;
    [[nodiscard]] int Compare(const TShellFolder& folder, const TShellFolder& a,
                              const TShellFolder& b) override;
    [[nodiscard]] std::string IconName(const TShellFolder& item, bool open) override;
    [[nodiscard]] std::optional<OwnedItem> Rename(const TShellFolder& item,
                                                  std::string_view newName) override;
    void PlanWalk(const TShellFolder& start, const WalkPlan& plan) override;
    void ReleaseCache() override;

private:
    // The real directory that an item's children are entries of; false for Computer and
    // Network.
    bool FolderPath(const TShellFolder& item, std::string& out) const;
    // The same for the item at the top of a chain of entries.
    bool BasePath(const TShellFolder& base, std::string& out) const;
    // Where the item's folder is, for the reader to open it; a place with nothing to open when
    // it cannot be read (not a folder, a link cut as leading back onto its own path).
    FolderPlace PlaceOf(const TShellFolder& item) const;
    // A folder named by an absolute path of the namespace's own (the desktop's, the trash's).
    static FolderPlace PlaceAt(const std::string& path);
    std::optional<OwnedItem> ExistingFolder(const std::string& path);
    const std::vector<Drive>& ReadDrivesNow();
    // Runs `job` on the question thread and returns when it is done, waiting with the poll
    // (WhileWaiting); the poll's exception abandons the job and passes on. The job must own what
    // it touches: once abandoned it may run on long after.
    void Ask(std::function<void()> job);
    const Drive* FindDrive(std::string_view mountPoint) const noexcept;
    // Runs `read` with every wait for the reader cut short after kPatience; false when it was.
    // For what the window needs before it can show at all: the desktop and its items.
    bool Patiently(const std::function<void()>& read);
    static constexpr std::chrono::milliseconds kPatience{250};

    LinuxNamespaceOptions options_;
    std::string trashDir_;   // the home trash: its files/ and info/ go together
    std::string trashFiles_; // the trashed items themselves
    TShellFolder desktop_;
    // The drive table as last read; read again whenever Computer or Network is asked about, so
    // nothing outlives one enumeration but the names of the drives it listed.
    std::vector<Drive> drives_;
    // Reads the real folders, and keeps what a walk will ask for again until ReleaseCache.
    FolderReader reader_;
    // Answers the questions about single items (resolving a path, renaming) away from the
    // caller's thread; asking_ while one is under way, so that a question asked from inside its
    // poll gets a thread of its own.
    ReaderThread questions_;
    bool asking_ = false;
};

// The directory test of a drop: whether an absolute path names a directory (following links).
// A relative text is never a directory here, whatever the working directory holds.
[[nodiscard]] bool IsDirectoryPath(std::string_view path);

} // namespace ravelmark
