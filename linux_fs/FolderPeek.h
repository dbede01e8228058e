#pragma once

// A folder read whole when its parent's load asked whether it has items. The walk that asked
// usually expands that folder soon after; its enumeration then takes the entries from here
// instead of reading the directory a second time.

#include "PosixDir.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravelmark {

class TShellFolder;
struct ReadAheadSlot;

// An open folder shared by its reading and by the reads of its sub-folders that are still to
// come, possibly on the read-ahead thread; closed when the last of them is done with it.
using SharedFd = std::shared_ptr<const posix::UniqueFd>;

struct FolderPeek {
    // Where a symbolic link leads, learned when the folder was read (Entry::link).
    static constexpr unsigned char kLinkFolder = 1;   // to a folder; its identity is in targets
    static constexpr unsigned char kLinkDangling = 2; // to nothing that can be reached

    struct Entry {
        std::uint32_t offset; // of the name in `names`
        std::uint32_t size;
        // d_type: DT_DIR (a real directory), DT_LNK (a symbolic link), DT_REG or another kind
        // that is no folder.
        unsigned char type;
        unsigned char link; // for DT_LNK: kLinkFolder, kLinkDangling
    };

    // The item it was read for: its parent item and the address of its identifier's bytes.
    // Not the item's own address: a folder's new children are sorted after they were asked
    // about, which moves the items but not their identifiers' bytes.
    const TShellFolder* parent = nullptr;
    const char* idData = nullptr;
    std::size_t idSize = 0;
    std::string names;
    std::vector<Entry> entries;
    // The folders that the links to folders lead to, in entry order: a walk must not follow one
    // back onto its own path.
    std::vector<posix::DevIno> targets;
    posix::HiddenNames hidden;
    bool sorted = false; // in listing order (SortPeek)
    // The open folder, kept when it holds sub-folders: its load will be asked about them, and
    // opens them relative to it.
    SharedFd fd;
    // The sub-folders read ahead (ReadAhead.h): empty, or one place per DT_DIR entry in entry
    // order, null where a sub-folder is not read ahead.
    std::vector<std::shared_ptr<ReadAheadSlot>> ahead;

    [[nodiscard]] bool IsFor(const TShellFolder& folder) const noexcept;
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
    [[nodiscard]] std::size_t Bytes() const noexcept {
        return sizeof(FolderPeek) + names.size() + entries.size() * sizeof(Entry) +
               targets.size() * sizeof(targets[0]) + ahead.size() * sizeof(ahead[0]);
    }
};

// Puts a reading's entries in the order in which a folder lists them: sub-folders (real or
// through links) first, each kind in the natural order of the names, as LinuxNamespace::Compare
// orders entries. Before any read-ahead is planned on it (FolderPeek::ahead follows the order).
void SortPeek(FolderPeek& peek);

// Reads the open directory whole into `out` (its ".hidden" list too). False when the folder is
// not worth keeping: more than `limit` bytes of names, or, unless `resolveLinks`, an entry whose
// kind d_type does not tell (a link, an unknown type). With `resolveLinks` those are looked at
// through the open directory, as an enumeration would (posix::ClassifyEntry); entries that
// vanished meanwhile are left out.
[[nodiscard]] bool ReadPeek(int fd, std::span<std::byte> buffer, std::size_t limit,
                            FolderPeek& out, bool resolveLinks = false);

} // namespace ravelmark
