#include "FolderReading.h"

#include "NaturalCompare.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ravelmark {

namespace {

// Below this many entries a folder sorts as fast pair by pair as on keys.
constexpr std::size_t kKeyedSortMin = 8;

// Sorts the entries on their names' sort keys (AppendNaturalKey), comparing two names in full
// only where their keys are equal: the same order as NaturalCompare's. False, with the entries
// untouched, when a name has no key.
bool SortOnKeys(FolderReading& reading) {
    const std::size_t count = reading.entries.size();
    if (count < kKeyedSortMin)
        return false;
    struct Keyed {
        std::uint32_t keyAt;
        std::uint32_t keySize;
        std::uint32_t entry;
        bool folder;
    };
    std::string keys;
    keys.reserve(reading.names.size() + count * 2);
    std::vector<Keyed> order(count);
    for (std::size_t k = 0; k < count; ++k) {
        const FolderReading::Entry& entry = reading.entries[k];
        const std::size_t at = keys.size();
        if (!AppendNaturalKey(reading.Name(entry), keys) ||
            keys.size() > std::numeric_limits<std::uint32_t>::max())
            return false;
        order[k] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(keys.size() - at),
                    static_cast<std::uint32_t>(k), FolderReading::IsFolder(entry)};
    }
    const std::string_view all(keys);
    std::sort(order.begin(), order.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.folder != b.folder)
            return a.folder;
        const int byKey = all.substr(a.keyAt, a.keySize).compare(all.substr(b.keyAt, b.keySize));
        if (byKey != 0)
            return byKey < 0;
        return NaturalCompare(reading.Name(reading.entries[a.entry]),
                              reading.Name(reading.entries[b.entry])) < 0;
    });
    std::vector<FolderReading::Entry> sorted;
    sorted.reserve(count);
    for (const Keyed& keyed : order)
        sorted.push_back(reading.entries[keyed.entry]);
    reading.entries = std::move(sorted);
    return true;
}

// Puts the entries in listing order. Sorted in place; a folder link's target is found again by
// its entry's name offset, which is unique and stays with the entry.
void SortForListing(FolderReading& reading) {
    std::vector<std::pair<std::uint32_t, posix::DevIno>> targets;
    std::size_t next = 0;
    for (const FolderReading::Entry& entry : reading.entries)
        if (entry.type == DT_LNK && FolderReading::IsFolder(entry))
            targets.emplace_back(entry.offset, reading.targets[next++]);
    if (!SortOnKeys(reading))
        std::sort(reading.entries.begin(), reading.entries.end(),
                  [&](const FolderReading::Entry& a, const FolderReading::Entry& b) {
                      const bool aFolder = FolderReading::IsFolder(a);
                      if (aFolder != FolderReading::IsFolder(b))
                          return aFolder;
                      return NaturalCompare(reading.Name(a), reading.Name(b)) < 0;
                  });
    reading.targets.clear();
    for (const FolderReading::Entry& entry : reading.entries) {
        if (entry.type != DT_LNK || !FolderReading::IsFolder(entry))
            continue;
        // Offsets grew with the entries as they were read: the list is in offset order.
        const auto at = std::lower_bound(
            targets.begin(), targets.end(), entry.offset,
            [](const auto& target, std::uint32_t offset) { return target.first < offset; });
        reading.targets.push_back(at->second);
    }
}

} // namespace

bool FolderReading::HasItems(TShellObjectTypes types) const noexcept {
    for (const Entry& entry : entries) {
        if (entry.hidden && (types & otHidden) == 0)
            continue;
        if ((types & (IsFolder(entry) ? otFolders : otNonFolders)) != 0)
            return true;
    }
    return false;
}

bool ReadWholeFolder(int fd, std::span<std::byte> buffer, std::size_t limit, FolderReading& out,
                     LinkLookup links) {
    out.names.clear();
    out.entries.clear();
    out.targets.clear();
    // Name offsets are 32 bits wide.
    limit = std::min<std::size_t>(limit, std::numeric_limits<std::uint32_t>::max());
    bool hasList = false;
    posix::DirStream stream(fd, buffer);
    while (const auto* entry = stream.Next()) {
        unsigned char type = entry->d_type;
        unsigned char link = 0;
        if (type != DT_DIR && type != DT_REG && type != DT_FIFO && type != DT_SOCK &&
            type != DT_CHR && type != DT_BLK) {
            posix::EntryKind kind;
            if (links == LinkLookup::kAnywhere) {
                kind = posix::ClassifyEntry(fd, entry->d_name, type);
            } else if (links != LinkLookup::kNone && type == DT_LNK) {
                // An unknown type stays unknown here: an lstat of a mount point would ask the
                // file system mounted there.
                const auto within = posix::ClassifyLinkWithinMount(fd, entry->d_name);
                if (within) {
                    kind = *within;
                } else if (links == LinkLookup::kWithinMountElseFolder) {
                    kind.symlink = true;
                    kind.folder = true;
                    link |= FolderReading::kLinkUnresolved;
                } else {
                    return false;
                }
            } else {
                return false;
            }
            if (!kind.exists)
                continue;
            if (kind.symlink) {
                type = DT_LNK;
                if (kind.dangling)
                    link |= FolderReading::kLinkDangling;
                if (kind.folder) {
                    link |= FolderReading::kLinkFolder;
                    out.targets.push_back(kind.target);
                }
            } else {
                type = kind.folder ? DT_DIR : DT_REG;
            }
        }
        const std::string_view name(entry->d_name);
        if (out.names.size() + name.size() > limit)
            return false;
        if (name == ".hidden")
            hasList = true;
        out.entries.push_back({static_cast<std::uint32_t>(out.names.size()),
                               static_cast<std::uint32_t>(name.size()), type, link,
                               name.front() == '.'});
        out.names.append(name);
    }
    // The list is read only when the folder has one: no look-up for the many that do not.
    if (hasList) {
        posix::HiddenNames hidden;
        hidden.Load(fd);
        for (FolderReading::Entry& entry : out.entries)
            entry.hidden = entry.hidden || hidden.Contains(out.Name(entry));
    }
    SortForListing(out);
    return true;
}

namespace {
// A probe stops at the first entry that counts, so it reads no more than the start of a folder.
constexpr std::size_t kProbeBufferSize = 8 * 1024;
} // namespace

bool ProbeFolder(int fd, std::span<std::byte> buffer, TShellObjectTypes types) {
    if ((types & (otFolders | otNonFolders)) == 0)
        return false;
    const bool both = (types & otFolders) != 0 && (types & otNonFolders) != 0;
    posix::DirStream stream(fd, buffer.first(std::min(buffer.size(), kProbeBufferSize)));
    posix::HiddenNames hidden;
    while (const auto* entry = stream.Next()) {
        if (entry->d_type == DT_REG && (types & otNonFolders) == 0)
            continue;
        const std::string_view name(entry->d_name);
        if ((types & otHidden) == 0) {
            if (name.front() == '.')
                continue;
            if (!hidden.Loaded())
                hidden.Load(fd);
            if (hidden.Contains(name))
                continue;
        }
        if (both && entry->d_type != DT_UNKNOWN)
            return true; // whatever it is, it counts: no need to learn where a link leads
        const posix::EntryKind kind = posix::ClassifyEntry(fd, entry->d_name, entry->d_type);
        if (kind.exists && (types & (kind.folder ? otFolders : otNonFolders)) != 0)
            return true;
    }
    return false;
}

} // namespace ravelmark
