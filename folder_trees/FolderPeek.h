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
    struct Entry {
        std::uint32_t offset; // of the name in `names`
        std::uint32_t size;
        unsigned char type; // d_type: DT_DIR, DT_REG, or another kind that is no folder
    };

    // The item it was read for: its parent item and the address of its identifier's bytes.
    // Not the item's own address: a folder's new children are sorted after they were asked
    // about, which moves the items but not their identifiers' bytes.
    const TShellFolder* parent = nullptr;
    const char* idData = nullptr;
    std::size_t idSize = 0;
    std::string names;
    std::vector<Entry> entries;
    posix::HiddenNames hidden;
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
    [[nodiscard]] bool HasSubFolderEntry() const noexcept {
        for (const Entry& entry : entries)
            if (entry.type == DT_DIR)
                return true;
        return false;
    }
    [[nodiscard]] std::size_t Bytes() const noexcept {
        return sizeof(FolderPeek) + names.size() + entries.size() * sizeof(Entry) +
               ahead.size() * sizeof(ahead[0]);
    }
};

// Reads the open directory whole into `out` (its ".hidden" list too). False when the folder is
// not worth keeping: more than `limit` bytes of names, or an entry whose kind d_type does not
// tell (a link, an unknown type), which only a look through the open directory can settle.
[[nodiscard]] bool ReadPeek(int fd, std::span<std::byte> buffer, std::size_t limit,
                            FolderPeek& out);

} // namespace ravelmark
