#pragma once

// The enumerators of the Linux namespace: one over a real directory (with the desktop's
// virtual folders in front for the desktop), one over the drive table.

#include "LinuxNamespace.h"

#include <optional>
#include <span>

namespace ravelmark {

// Reads one directory with getdents64, classifying entries from d_type. While it runs it is
// registered with its namespace, whose questions about the folder's children (has items, has
// sub-folders, asked right after each child is yielded) then openat relative to its descriptor.
class FolderEnumerator final : public ItemEnumerator {
public:
    // `leading` items (the desktop's virtual folders) come first; `fd` may be invalid (a missing
    // trash), which lists them alone.
    FolderEnumerator(LinuxNamespace& ns, const TShellFolder& folder, posix::UniqueFd fd,
                     TShellObjectTypes types, std::span<const ItemRecord> leading);
    // Over a folder read whole beforehand: no directory is read again. The descriptor, unless the
    // reading kept it, is opened only if a question about a child needs it.
    FolderEnumerator(LinuxNamespace& ns, const TShellFolder& folder, FolderPeek peek,
                     TShellObjectTypes types);
    ~FolderEnumerator() override;
    FolderEnumerator(const FolderEnumerator&) = delete;
    FolderEnumerator& operator=(const FolderEnumerator&) = delete;

    [[nodiscard]] bool Next(ItemRecord& out) override;

    // Whether this enumeration runs over that very item.
    [[nodiscard]] bool Serves(const TShellFolder* item) const noexcept;
    [[nodiscard]] int Fd();
    // Whether a directory is this folder or one of the folders its path runs through: a link
    // there would lead a walk in a circle.
    [[nodiscard]] bool OnAncestorPath(posix::DevIno dir);
    // The read-ahead place of the item just yielded, when it is that sub-folder and one was
    // planned for it.
    [[nodiscard]] ReadAheadSlot* AheadFor(const TShellFolder& item) const noexcept;

private:
    [[nodiscard]] bool IsHidden(std::string_view name);
    // An entry's item flags from its kind, read now or when the folder was read whole.
    [[nodiscard]] std::uint8_t Flags(const posix::EntryKind& kind);

    LinuxNamespace& ns_;
    const TShellFolder* folder_;
    // The folder's identity when the enumeration began; a different item that happened to be
    // made at the same address is not served.
    std::string_view folderId_;
    std::uint32_t folderKey_;
    posix::UniqueFd fd_;
    std::unique_ptr<std::byte[]> buffer_;
    posix::DirStream stream_;
    TShellObjectTypes types_;
    std::span<const ItemRecord> leading_;
    std::size_t nextLeading_ = 0;
    posix::HiddenNames hidden_;
    std::optional<std::vector<posix::DevIno>> ancestors_; // made when the first link needs it
    std::optional<FolderPeek> peek_;
    std::size_t nextPeeked_ = 0;
    std::size_t nextAhead_ = 0;            // the place in peek_->ahead of the next DT_DIR entry
    std::size_t nextTarget_ = 0;           // that in peek_->targets of the next folder link
    ReadAheadSlot* lastAhead_ = nullptr;  // that of the entry yielded last
    bool fdOpened_ = false; // the lazy opening of a peeked folder was tried
};

// The drives (or the network mounts) of one reading of the mount table.
class DriveEnumerator final : public ItemEnumerator {
public:
    explicit DriveEnumerator(std::vector<Drive> drives) : drives_(std::move(drives)) {}
    [[nodiscard]] bool Next(ItemRecord& out) override;

private:
    std::vector<Drive> drives_;
    std::size_t next_ = 0;
};

} // namespace ravelmark
