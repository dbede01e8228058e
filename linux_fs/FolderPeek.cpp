/*
 * Reads an open directory into one string of names plus small entries that point into it by
 * offset, and puts those entries in listing order. ReadPeek fills the reading and marks it
 * unsorted; SortPeek then reorders the entries and brings the link targets, kept in a list of
 * their own, back in step with them.
 */
#include "FolderPeek.h"

#include "NaturalCompare.h"
#include "ShellNamespace.h"

#include <algorithm>
#include <utility>

namespace ravelmark {

bool FolderPeek::IsFor(const TShellFolder& folder) const noexcept {
    return folder.Parent() == parent && folder.RelativeId().data() == idData &&
           folder.RelativeId().size() == idSize;
}

void SortPeek(FolderPeek& peek) {
    // Sorted in place; a folder link's target is found again by its entry's name offset, which
    // is unique and stays with the entry.
    std::vector<std::pair<std::uint32_t, posix::DevIno>> targets;
    // Pairs each target with its link while both are still in reading order. Sorting a reading a
    // second time would break the search below, since its offsets no longer grow.
    std::size_t next = 0;
    for (const FolderPeek::Entry& entry : peek.entries)
        if (entry.type == DT_LNK && FolderPeek::IsFolder(entry))
            targets.emplace_back(entry.offset, peek.targets[next++]);
    // Only the entries move; the names stay in place, so every offset remains right.
    std::sort(peek.entries.begin(), peek.entries.end(),
              [&](const FolderPeek::Entry& a, const FolderPeek::Entry& b) {
                  const bool aFolder = FolderPeek::IsFolder(a);
                  if (aFolder != FolderPeek::IsFolder(b))
                      return aFolder;
                  return NaturalCompare(peek.Name(a), peek.Name(b)) < 0;
              });
    peek.targets.clear();
    for (const FolderPeek::Entry& entry : peek.entries) {
        if (entry.type != DT_LNK || !FolderPeek::IsFolder(entry))
            continue;
        // Offsets grew with the entries as they were read: the list is in offset order.
        const auto at = std::lower_bound(
            targets.begin(), targets.end(), entry.offset,
            [](const auto& target, std::uint32_t offset) { return target.first < offset; });
        // Every folder link's offset was saved above, so the search finds it. If links b (offset
        // 0) and a (offset 1) lead to X and Y, sorting puts a first and the targets become Y, X.
        peek.targets.push_back(at->second);
    }
    peek.sorted = true;
}

bool ReadPeek(int fd, std::span<std::byte> buffer, std::size_t limit, FolderPeek& out,
              bool resolveLinks) {
    out.names.clear();
    out.entries.clear();
    out.targets.clear();
    out.sorted = false;
    bool hasList = false;
    posix::DirStream stream(fd, buffer);
    while (const auto* entry = stream.Next()) {
        unsigned char type = entry->d_type;
        unsigned char link = 0;
        if (type != DT_DIR && type != DT_REG && type != DT_FIFO && type != DT_SOCK &&
            type != DT_CHR && type != DT_BLK) {
            // Giving up here leaves a partial reading in out, which the caller must not use.
            if (!resolveLinks)
                return false;
            const posix::EntryKind kind = posix::ClassifyEntry(fd, entry->d_name, type);
            // An entry that vanished is dropped before it adds a name or a target, so the lists
            // stay in step.
            if (!kind.exists)
                continue;
            if (kind.symlink) {
                type = DT_LNK;
                if (kind.dangling)
                    link |= FolderPeek::kLinkDangling;
                if (kind.folder) {
                    link |= FolderPeek::kLinkFolder;
                    out.targets.push_back(kind.target);
                }
            } else {
                // Whatever is neither link nor folder is kept as DT_REG, even if it is a socket or
                // a device; only being no folder matters later.
                type = kind.folder ? DT_DIR : DT_REG;
            }
        }
        const std::string_view name(entry->d_name);
        // The limit counts name bytes alone, and reaching it exactly is allowed: with a limit of
        // 10 and 8 bytes held, a name of 2 fits and one of 3 ends the reading.
        if (out.names.size() + name.size() > limit)
            return false;
        if (name == ".hidden")
            hasList = true;
        // The entry goes in before its name is appended, so the current size is where the name
        // will start: ab and then c get offsets 0 and 2.
        out.entries.push_back({static_cast<std::uint32_t>(out.names.size()),
                               static_cast<std::uint32_t>(name.size()), type, link});
        out.names.append(name);
    }
    // The list is read only when the folder has one: no look-up for the many that do not.
    if (hasList)
        out.hidden.Load(fd);
    else
        out.hidden.SetNone();
    return true;
}

} // namespace ravelmark
