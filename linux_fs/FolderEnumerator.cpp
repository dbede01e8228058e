#include "FolderEnumerator.h"

#include "ReadAhead.h"

#include <sys/stat.h>

#include <algorithm>

namespace ravelmark {

FolderEnumerator::FolderEnumerator(LinuxNamespace& ns, const TShellFolder& folder,
                                   posix::UniqueFd fd, TShellObjectTypes types,
                                   std::span<const ItemRecord> leading)
    : ns_(ns), folder_(&folder), folderId_(folder.RelativeId()), folderKey_(folder.Key()),
      fd_(std::move(fd)), buffer_(ns.TakeBuffer()),
      stream_(fd_.Get(), {buffer_.get(), LinuxNamespace::kReadBufferSize}), types_(types),
      leading_(leading) {
    ns_.openEnumerations_.push_back(this);
}

FolderEnumerator::FolderEnumerator(LinuxNamespace& ns, const TShellFolder& folder, FolderPeek peek,
                                   TShellObjectTypes types)
    : ns_(ns), folder_(&folder), folderId_(folder.RelativeId()), folderKey_(folder.Key()),
      stream_(-1, {}), types_(types), peek_(std::move(peek)) {
    ns_.openEnumerations_.push_back(this);
}

int FolderEnumerator::Fd() {
    if (peek_ && peek_->fd)
        return peek_->fd->Get();
    if (!fd_.Valid() && peek_ && !fdOpened_) {
        fdOpened_ = true;
        fd_ = ns_.OpenFolder(*folder_);
    }
    return fd_.Get();
}

FolderEnumerator::~FolderEnumerator() {
    auto& open = ns_.openEnumerations_;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    ns_.ReturnBuffer(std::move(buffer_));
}

bool FolderEnumerator::Serves(const TShellFolder* item) const noexcept {
    return item == folder_ && (fd_.Valid() || peek_) && item->Key() == folderKey_ &&
           item->RelativeId().data() == folderId_.data() &&
           item->RelativeId().size() == folderId_.size();
}

bool FolderEnumerator::OnAncestorPath(posix::DevIno dir) {
    if (!ancestors_) {
        // The path as the walk came (links followed), so that "/" and the folders above the
        // root count too; the open descriptor itself in case the path moved meanwhile.
        std::string path;
        ancestors_.emplace();
        if (ns_.FolderPath(*folder_, path))
            *ancestors_ = posix::PathChain(path);
        struct stat st {};
        if (::fstat(Fd(), &st) == 0)
            ancestors_->push_back(posix::IdentityOf(st));
    }
    return std::find(ancestors_->begin(), ancestors_->end(), dir) != ancestors_->end();
}

ReadAheadSlot* FolderEnumerator::AheadFor(const TShellFolder& item) const noexcept {
    if (lastAhead_ == nullptr || item.Parent() != folder_ || item.RelativeId() != lastAhead_->name)
        return nullptr;
    return lastAhead_;
}

bool FolderEnumerator::IsHidden(std::string_view name) {
    if (name.front() == '.')
        return true;
    if (!hidden_.Loaded())
        hidden_.Load(fd_.Get());
    return hidden_.Contains(name);
}

bool FolderEnumerator::Next(ItemRecord& out) {
    if (nextLeading_ < leading_.size()) {
        out = leading_[nextLeading_++];
        return true;
    }
    if (peek_) {
        // A reading tells every entry's kind: links and unknown kinds were looked at when it
        // was made.
        lastAhead_ = nullptr;
        while (nextPeeked_ < peek_->entries.size()) {
            const FolderPeek::Entry& entry = peek_->entries[nextPeeked_++];
            const std::string_view name = peek_->Name(entry);
            const bool folder = FolderPeek::IsFolder(entry);
            const bool link = entry.type == DT_LNK;
            ReadAheadSlot* ahead = nullptr;
            if (entry.type == DT_DIR && nextAhead_ < peek_->ahead.size())
                ahead = peek_->ahead[nextAhead_++].get();
            const posix::DevIno* target =
                link && folder ? &peek_->targets[nextTarget_++] : nullptr;
            if ((types_ & (folder ? otFolders : otNonFolders)) == 0)
                continue;
            if ((types_ & otHidden) == 0 && (name.front() == '.' || peek_->hidden.Contains(name)))
                continue;
            posix::EntryKind kind;
            kind.folder = folder;
            kind.symlink = link;
            kind.dangling = (entry.link & FolderPeek::kLinkDangling) != 0;
            if (target != nullptr)
                kind.target = *target;
            out = {name, lkEntry, Flags(kind)};
            lastAhead_ = ahead;
            return true;
        }
        return false;
    }
    if (!fd_.Valid())
        return false;
    while (const auto* entry = stream_.Next()) {
        const std::string_view name(entry->d_name);
        if (entry->d_type == DT_REG && (types_ & otNonFolders) == 0)
            continue; // the common case of a folders-only tree costs no call at all
        if ((types_ & otHidden) == 0 && IsHidden(name))
            continue;
        const posix::EntryKind kind = posix::ClassifyEntry(fd_.Get(), entry->d_name, entry->d_type);
        if (!kind.exists || (types_ & (kind.folder ? otFolders : otNonFolders)) == 0)
            continue;
        out = {name, lkEntry, Flags(kind)};
        return true;
    }
    return false;
}

std::uint8_t FolderEnumerator::Flags(const posix::EntryKind& kind) {
    std::uint8_t flags = kind.folder ? LinuxNamespace::kFolderFlags : std::uint8_t{0};
    if (kind.symlink)
        flags |= lfSymlink;
    if (kind.dangling)
        flags |= lfDangling;
    // Only a link can close a circle: a real directory has one parent.
    if (kind.folder && kind.symlink && OnAncestorPath(kind.target))
        flags |= lfLoopCut;
    return flags;
}

bool DriveEnumerator::Next(ItemRecord& out) {
    if (next_ >= drives_.size())
        return false;
    const Drive& drive = drives_[next_++];
    std::uint8_t flags = ifFolder | ifHasFolder;
    if (drive.network)
        flags |= lfNetwork;
    if (drive.removable)
        flags |= lfRemovable;
    out = {drive.mountPoint, lkDrive, flags};
    return true;
}

} // namespace ravelmark
