#include "FolderPeek.h"

#include "ShellNamespace.h"

namespace ravelmark {

bool FolderPeek::IsFor(const TShellFolder& folder) const noexcept {
    return folder.Parent() == parent && folder.RelativeId().data() == idData &&
           folder.RelativeId().size() == idSize;
}

bool ReadPeek(int fd, std::span<std::byte> buffer, std::size_t limit, FolderPeek& out) {
    out.names.clear();
    out.entries.clear();
    bool hasList = false;
    posix::DirStream stream(fd, buffer);
    while (const auto* entry = stream.Next()) {
        if (entry->d_type != DT_DIR && entry->d_type != DT_REG && entry->d_type != DT_FIFO &&
            entry->d_type != DT_SOCK && entry->d_type != DT_CHR && entry->d_type != DT_BLK)
            return false;
        const std::string_view name(entry->d_name);
        if (out.names.size() + name.size() > limit)
            return false;
        if (name == ".hidden")
            hasList = true;
        out.entries.push_back({static_cast<std::uint32_t>(out.names.size()),
                               static_cast<std::uint32_t>(name.size()), entry->d_type});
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
