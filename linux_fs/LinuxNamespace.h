#pragma once

// The Linux desktop's namespace, as a freedesktop file manager shows it: the desktop at the top,
// holding the home folder, "Computer" (the drives), "Network" (network mounts), "Trash" and the
// entries of the desktop directory; below them real folders and files, read with openat and
// getdents64 and never stat'ed one by one.

#include "FolderPeek.h"
#include "Mounts.h"
#include "PosixDir.h"
#include "ReadAhead.h"
#include "ShellNamespace.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
inline constexpr std::uint8_t lfSymlink = 0x10;   // entry or path: a symbolic link
inline constexpr std::uint8_t lfLoopCut = 0x20;   // entry: a link back to a folder open on its
                                                  // own ancestor path; it never opens
inline constexpr std::uint8_t lfDangling = 0x40;  // entry or path: a link whose target is missing
inline constexpr std::uint8_t lfRemovable = 0x40; // drive: removable media
inline constexpr std::uint8_t lfNetwork = 0x80;   // drive: a network mount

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

class FolderEnumerator;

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
    [[nodiscard]] bool CanRename(const TShellFolder& item) override;
    [[nodiscard]] bool IsShared(const TShellFolder& item) override;
    [[nodiscard]] int Compare(const TShellFolder& folder, const TShellFolder& a,
                              const TShellFolder& b) override;
    [[nodiscard]] std::string IconName(const TShellFolder& item, bool open) override;
    [[nodiscard]] std::optional<OwnedItem> Rename(const TShellFolder& item,
                                                  std::string_view newName) override;
    void ReleaseCache() override;

private:
    friend class FolderEnumerator;

    // getdents64 buffers: an enumeration's takes a large folder in few calls; a probe stops
    // at the first entry that counts, so most of a small one stays unread.
    static constexpr std::size_t kReadBufferSize = 64 * 1024;
    static constexpr std::size_t kProbeBufferSize = 8 * 1024;
    // A child folder asked about during its parent's load is read whole and kept for its own
    // load, which in a walk follows soon: one reading instead of two. Folders with more names
    // than this are probed as usual; all kept readings together stay under the budget.
    static constexpr std::size_t kPeekLimit = 256 * 1024;
    static constexpr std::size_t kPeekBudget = 1024 * 1024;
    // Kept readings hold their folder open, up to this many descriptors at a time.
    static constexpr std::size_t kPeekFds = 128;
    // The readings of the read-ahead thread that the walk has not taken yet.
    static constexpr std::size_t kReadAheadBudget = 256 * 1024;
    static constexpr std::size_t kReadAheadFds = 128;

    // The real directory that an item's children are entries of; false for Computer and
    // Network.
    bool FolderPath(const TShellFolder& item, std::string& out) const;
    // The same for the item at the top of a chain of entries.
    bool BasePath(const TShellFolder& base, std::string& out) const;
    // The enumeration running over `item`, if any.
    FolderEnumerator* OpenEnumeration(const TShellFolder* item) const noexcept;
    // Opens the item's folder for reading; invalid when it cannot be read or is a link that
    // leads back to a folder open on its own ancestor path.
    posix::UniqueFd OpenFolder(const TShellFolder& item);
    // Whether the open directory holds an entry that an enumeration with `types` would yield.
    bool AnyItem(int dirFd, TShellObjectTypes types);
    std::optional<OwnedItem> ExistingFolder(const std::string& path);
    const std::vector<Drive>& ReadDrivesNow();
    // Whether a path is the home trash's directory or lies below it.
    [[nodiscard]] bool InTrash(std::string_view path) const noexcept;
    const Drive* FindDrive(std::string_view mountPoint) const noexcept;

    // Whether a reading holds an entry that an enumeration with `types` would yield.
    static bool AnyPeeked(const FolderPeek& peek, TShellObjectTypes types);
    // Reads the open folder whole (ReadPeek), through one of the enumerations' buffers.
    bool ReadWhole(int fd, FolderPeek& out, bool resolveLinks);
    // Keeps `item`'s reading for its load, while the budget allows, with the folder's
    // descriptor (`fd`, or the one the reading holds) when it holds sub-folders and descriptors
    // are left. Says whether the reading holds an item that `types` would list.
    bool KeepPeek(const TShellFolder& item, FolderPeek&& peek, posix::UniqueFd&& fd,
                  TShellObjectTypes types);
    // Drops the readings that the walk, now loading `at`, will not ask for again.
    void PrunePeeks(const TShellFolder& at);
    // The reading kept for `folder`, if any.
    std::optional<FolderPeek> TakePeek(const TShellFolder& folder);

    std::unique_ptr<std::byte[]> TakeBuffer();
    void ReturnBuffer(std::unique_ptr<std::byte[]> buffer);

    LinuxNamespaceOptions options_;
    std::string trashDir_;   // the home trash: its files/ and info/ go together
    std::string trashFiles_; // the trashed items themselves
    TShellFolder desktop_;
    // The drive table as last read; read again whenever Computer or Network is asked about, so
    // nothing outlives one enumeration but the names of the drives it listed.
    std::vector<Drive> drives_;
    // Enumerations in progress (normally one); their descriptors serve their children.
    std::vector<FolderEnumerator*> openEnumerations_;
    // getdents64 buffers, handed from one enumeration to the next.
    std::vector<std::unique_ptr<std::byte[]>> spareBuffers_;
    // For the has-items probes, which never run inside one another.
    std::unique_ptr<std::byte[]> probeBuffer_;
    // Before the kept readings, which own its slots: it outlives them.
    ReadAhead readAhead_{kPeekLimit, kReadAheadBudget, kReadAheadFds};
    // By the address of the read folder's identifier bytes, which no other item shares.
    std::unordered_map<const char*, FolderPeek> peeks_;
    std::size_t peekBytes_ = 0;
    std::size_t peekFds_ = 0; // descriptors that the kept readings hold
};

// The directory test of a drop: whether an absolute path names a directory (following links).
// A relative text is never a directory here, whatever the working directory holds.
[[nodiscard]] bool IsDirectoryPath(std::string_view path);

} // namespace ravelmark
