/*
 * Takes a directory into one string of names, with entries that find their name by offset, and
 * tells later whether such a reading belongs to a given item. Offsets stay good while the string
 * grows, where pointers would not. After a false return `out` is partly filled and must not be
 * used.
 */
#include "FolderPeek.h"

#include "ShellNamespace.h"

namespace ravelmark {

bool FolderPeek::IsFor(const TShellFolder& folder) const noexcept {
    return folder.Parent() == parent && folder.RelativeId().data() == idData &&
           folder.RelativeId().size() == idSize;
}

bool ReadPeek(int fd, std::span<std::byte> buffer, std::size_t limit, FolderPeek& out,
              bool resolveLinks) {
    out.names.clear();
    out.entries.clear();
    out.targets.clear();
    bool hasList = false;
    posix::DirStream stream(fd, buffer);
    while (const auto* entry = stream.Next()) {
        unsigned char type = entry->d_type;
        unsigned char link = 0;
        if (type != DT_DIR && type != DT_REG && type != DT_FIFO && type != DT_SOCK &&
            type != DT_CHR && type != DT_BLK) {
            if (!resolveLinks)
                return false;
            const posix::EntryKind kind = posix::ClassifyEntry(fd, entry->d_name, type);
            if (!kind.exists)
                continue;
            if (kind.symlink) {
                type = DT_LNK;
                if (kind.dangling)
                    link |= FolderPeek::kLinkDangling;
                if (kind.folder) {
                    link |= FolderPeek::kLinkFolder;
                    // Only links to folders add a target, so the nth target belongs to the nth
                    // entry flagged kLinkFolder.
                    out.targets.push_back(kind.target);
                }
            } else {
                type = kind.folder ? DT_DIR : DT_REG;
            }
        }
        const std::string_view name(entry->d_name);
        // With a limit of 10 and 7 bytes held, a name of 3 still fits and one of 4 ends the
        // reading.
        if (out.names.size() + name.size() > limit)
            return false;
        if (name == ".hidden")
            hasList = true;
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
