#pragma once

// One folder read whole: its entries' names and kinds, where its links lead, which names are
// hidden, in the order the folder lists them. Every reading is made by ReadWholeFolder, on the
// reader thread (ReaderThread.h).

#include "PosixDir.h"
#include "ShellNamespace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravelmark {

// An open folder shared by its reading and by the reads of its sub-folders that are still to
// come on the reader thread; closed when the last of them is done with it.
using SharedFd = std::shared_ptr<const posix::UniqueFd>;

struct FolderReading {
    // Where a symbolic link leads, learned when the folder was read (Entry::link).
    static constexpr unsigned char kLinkFolder = 1;   // to a folder; its identity is in targets
    static constexpr unsigned char kLinkDangling = 2; // to nothing that can be reached
    // Where it leads was not looked at (it leaves the folder's mount, which may not answer): a
    // folder whose contents are not known yet, with kLinkFolder and an empty target.
    static constexpr unsigned char kLinkUnresolved = 4;

    struct Entry {
        std::uint32_t offset; // of the name in `names`
        std::uint32_t size;
        // d_type: DT_DIR (a real directory), DT_LNK (a symbolic link), DT_REG or another kind
        // that is no folder.
        unsigned char type;
        unsigned char link; // for DT_LNK: kLinkFolder, kLinkDangling
        // The name begins with "." or is listed in the folder's ".hidden" file.
        bool hidden;
    };

    std::string names;
    // In listing order: sub-folders (real or through links) first, each kind in the natural
    // order of the names, as LinuxNamespace::Compare orders entries.
    std::vector<Entry> entries;
    // The folders that the links to folders lead to, in entry order: a walk must not follow one
    // back onto its own path.
    std::vector<posix::DevIno> targets;
    // The open folder, kept when it holds sub-folders: the questions about them open them
    // relative to it.
    SharedFd fd;
    // The folder lies on a file system of this machine's own disks (posix::OnLocalFileSystem),
    // learned from the folder it was opened below without crossing into another mount: its
    // sub-folders can be read on the walk's own thread.
    bool local = false;

    [[nodiscard]] std::string_view Name(const Entry& entry) const noexcept {
        return {names.data() + entry.offset, entry.size};
    }
    [[nodiscard]] static bool IsFolder(const Entry& entry) noexcept {
        return entry.type == DT_DIR || (entry.type == DT_LNK && (entry.link & kLinkFolder) != 0);
    }
    // Whether it holds a sub-folder, real or through a link: one to open relative to it.
    [[nodiscard]] bool HasSubFolderEntry() const noexcept {
        for (const Entry& entry : entries)
            if (IsFolder(entry))
                return true;
        return false;
    }
    // Whether an enumeration with `types` would yield one of its entries.
    [[nodiscard]] bool HasItems(TShellObjectTypes types) const noexcept;
    [[nodiscard]] std::size_t Bytes() const noexcept {
        return sizeof(FolderReading) + names.size() + entries.size() * sizeof(Entry) +
               targets.size() * sizeof(targets[0]);
    }
};

// What a walk will ask about a sub-folder of the folder it lists, learned when the folder was
// read: whether it has items, and its own reading when small enough to keep for its listing.
struct FolderPeek {
    bool known = false;      // answered (false: asked later on its own)
    bool anyListed = false;  // has an item of the listing's types
    bool anyFolders = false; // has a sub-folder that is not hidden
    int error = 0;           // it could not be opened or read: why (an errno value)
    std::optional<FolderReading> reading;
};

// How ReadWholeFolder learns what an entry that d_type does not tell is (a symbolic link, an
// unknown type).
enum class LinkLookup {
    kNone,        // it does not: the reading fails
    kWithinMount, // a link looked at without leaving the folder's mount; else the reading fails
    // The same, but a link that leads past the mount is taken for a folder not looked into
    // (kLinkUnresolved) instead of failing the reading.
    kWithinMountElseFolder,
    kAnywhere, // looked at as an enumeration would (posix::ClassifyEntry)
};

// Reads the open directory whole into `out`, marks its hidden names and sorts it in listing
// order. False when the folder is not worth keeping (more than `limit` bytes of names) or when
// `links` cannot tell what one of its entries is. Entries that vanished meanwhile are left out.
[[nodiscard]] bool ReadWholeFolder(int fd, std::span<std::byte> buffer, std::size_t limit,
                                   FolderReading& out, LinkLookup links = LinkLookup::kNone);

// Whether the open folder has an item that an enumeration with `types` would yield, reading up
// to the first entry that counts. It may look where a link leads (posix::ClassifyEntry).
[[nodiscard]] bool ProbeFolder(int fd, std::span<std::byte> buffer, TShellObjectTypes types);

} // namespace ravelmark
