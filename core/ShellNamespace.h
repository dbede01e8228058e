#pragma once

// The namespace a folder tree shows: the desktop at the top, virtual folders, real folders and
// files. The folder tree asks these services only; the Linux desktop namespace and the fake
// namespace of the tests are two implementations of them.

#include "RootFolder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravelmark {

// Which items an enumeration yields.
enum ObjectType : std::uint8_t {
    otFolders = 1,
    otNonFolders = 2,
    otHidden = 4,
};
using TShellObjectTypes = std::uint8_t;

enum class NameKind { Display, Normal, Parsing };

// Bits of an item's flags that the folder tree reads; the namespace may use the upper bits
// (from ifNamespaceBits on) for its own purposes.
enum ItemFlag : std::uint8_t {
    ifFolder = 1,    // the item is a container
    ifHasFolder = 2, // the item could be opened as a folder ("its folder" exists)
    ifNamespaceBits = 0x10,
};

// An item as the namespace hands it out while enumerating. `name` is the item's identifier
// relative to its parent folder and stays valid until the enumerator's next call.
struct ItemRecord {
    std::string_view name;
    std::uint32_t key = 0; // the namespace's own designation of the item's kind
    std::uint8_t flags = 0;
    // A link that leads back to a folder on its own path, which no walk opens: that folder is
    // this many levels above the item (1: the folder that holds it). 0: no such link.
    std::uint16_t leadsBackUp = 0;
};

// Why the namespace found no items in a folder although it may hold some: it could not read it.
enum class ReadFailure : std::uint8_t {
    kNone,     // it was read (and may be empty), or the namespace cannot tell
    kError,    // opening or reading it failed; `error` says why
    kVanished, // it is gone since its parent was read
    kNoAnswer, // its read did not come back (a mount that does not answer)
};
struct FolderFailure {
    ReadFailure what = ReadFailure::kNone;
    std::uint16_t error = 0; // the system's error number, for kError
};

// An item handed out by a resolve or a rename; it owns its identifier.
struct OwnedItem {
    std::string name;
    std::uint32_t key = 0;
    std::uint8_t flags = 0;
};

class ShellNamespace;

// What a walk that starts at a folder will list, told to the namespace before the first listing
// so that it may read those folders ahead of the walk, and nothing more. The folder the walk
// starts at is level 0; a folder is listed when its level is below `listedLevels` and `admits`
// keeps its shown name (the folder the walk starts at is always listed). The items of a listed
// folder are asked whether they have items, with `types`.
struct WalkPlan {
    std::uint32_t listedLevels = 0;
    TShellObjectTypes types = 0;
    // Called from any thread, at any time while the walk runs: it must depend on its name alone.
    // Empty: every name is kept.
    std::function<bool(std::string_view shownName)> admits;
};

// One item of the namespace. A folder-tree node owns exactly one; the item's parent is the item
// of the parent node (or the desktop item for a root node) and outlives it. The identifier bytes
// belong to whoever made the item (the tree's name store, or the namespace for the desktop).
class TShellFolder {
public:
    TShellFolder(ShellNamespace& ns, const TShellFolder* parent, std::string_view relativeId,
                 std::uint32_t key, std::uint8_t flags) noexcept
        : ns_(&ns), parent_(parent), id_(relativeId.data()), key_(key),
          idSize_(ClampedSize(relativeId)), flags_(flags) {}

    [[nodiscard]] ShellNamespace& Namespace() const noexcept { return *ns_; }
    // The parent item; null only for the desktop item.
    [[nodiscard]] const TShellFolder* Parent() const noexcept { return parent_; }
    [[nodiscard]] std::string_view RelativeId() const noexcept { return {id_, idSize_}; }
    // The identifiers from the desktop's child down to this item; empty for the desktop.
    [[nodiscard]] std::vector<std::string_view> FullId() const;
    [[nodiscard]] std::uint32_t Key() const noexcept { return key_; }
    [[nodiscard]] std::uint8_t Flags() const noexcept { return flags_; }

    [[nodiscard]] bool IsFolder() const noexcept { return (flags_ & ifFolder) != 0; }
    // Whether the item has a folder, that is whether it could be opened as one.
    [[nodiscard]] bool HasFolder() const noexcept { return (flags_ & ifHasFolder) != 0; }

    // The three names. A name that comes back beginning with "::{" (a virtual folder known by a
    // class identifier) is replaced by the normal name.
    [[nodiscard]] std::string DisplayName() const;
    [[nodiscard]] std::string NormalName() const;
    [[nodiscard]] std::string ParsingPath() const;
    // The same, into a caller's buffer, so hot loops do not allocate.
    void GetName(NameKind kind, std::string& out) const;

    [[nodiscard]] bool HasSubFolders() const;
    [[nodiscard]] bool HasItems(TShellObjectTypes types) const;
    [[nodiscard]] bool CanRename() const;
    [[nodiscard]] bool IsShared() const;

    // Used by the folder tree when the item's identifier moves or the item is renamed.
    void Reset(std::string_view relativeId, std::uint32_t key, std::uint8_t flags) noexcept {
        id_ = relativeId.data();
        idSize_ = ClampedSize(relativeId);
        key_ = key;
        flags_ = flags;
    }

    // The longest identifier an item holds. Entries' names are at most 255 bytes and a path
    // that the system accepts at most a few thousand; the namespace refuses longer ones.
    static constexpr std::size_t kMaxIdSize = 0xFFFF;
    void SetParent(const TShellFolder* parent) noexcept { parent_ = parent; }

private:
    static std::uint16_t ClampedSize(std::string_view id) noexcept {
        return static_cast<std::uint16_t>(id.size() < kMaxIdSize ? id.size() : kMaxIdSize);
    }

    // Packed into 32 bytes: every node of a pane holds one.
    ShellNamespace* ns_;
    const TShellFolder* parent_;
    const char* id_;
    std::uint32_t key_;
    std::uint16_t idSize_;
    std::uint8_t flags_;
};

// Yields a folder's items one after the other, in the namespace's own order.
class ItemEnumerator {
public:
    virtual ~ItemEnumerator() = default;
    // The next item, or false at the end (also when reading fails part-way: the items so far
    // stand, nothing is reported).
    [[nodiscard]] virtual bool Next(ItemRecord& out) = 0;
};

class ShellNamespace {
public:
    virtual ~ShellNamespace() = default;

    // The top of the namespace; one item for the whole run.
    [[nodiscard]] virtual const TShellFolder& Desktop() = 0;

    // Failure (nullopt) when the system has no such folder.
    [[nodiscard]] virtual std::optional<OwnedItem> ResolveSpecialFolder(TRootFolder rf) = 0;
    // The item a text designates; nullopt when it designates nothing.
    [[nodiscard]] virtual std::optional<OwnedItem> ResolvePath(std::string_view path) = 0;

    // Null when the enumeration cannot be started (no folder, unreadable, vanished).
    [[nodiscard]] virtual std::unique_ptr<ItemEnumerator> Enumerate(const TShellFolder& folder,
                                                                    TShellObjectTypes types) = 0;

    // The raw name, before the "::{" rule that TShellFolder applies.
    virtual void GetName(const TShellFolder& item, NameKind kind, std::string& out) = 0;

    [[nodiscard]] virtual bool HasSubFolders(const TShellFolder& item) = 0;
    // Whether an enumeration of the item's folder with these types yields at least one item;
    // every failure counts as no.
    [[nodiscard]] virtual bool HasItems(const TShellFolder& item, TShellObjectTypes types) = 0;
    [[nodiscard]] virtual bool CanRename(const TShellFolder& item) = 0;
    [[nodiscard]] virtual bool IsShared(const TShellFolder& item) = 0;

    // Why the last HasItems, HasSubFolders or Enumerate found nothing (answered false, or gave
    // no enumerator or one that yielded no item): the folder could not be read. kNone when it
    // was read, also when it is empty. Asked right after such an answer, before any other
    // question.
    [[nodiscard]] virtual FolderFailure LastFailure() const { return {}; }

    // The folder's own order of two of its items: negative, zero or positive.
    [[nodiscard]] virtual int Compare(const TShellFolder& folder, const TShellFolder& a,
                                      const TShellFolder& b) = 0;

    // A freedesktop icon-theme name for the item (looked up only when a row is drawn).
    [[nodiscard]] virtual std::string IconName(const TShellFolder& item, bool open) = 0;

    // Gives the item a new name; the item under its new name, or nullopt when refused.
    [[nodiscard]] virtual std::optional<OwnedItem> Rename(const TShellFolder& item,
                                                          std::string_view newName) = 0;

    // A walk is about to list `start` as the plan says. The namespace may read ahead whatever the
    // plan will ask for; it drops it all with ReleaseCache.
    virtual void PlanWalk(const TShellFolder& /*start*/, const WalkPlan& /*plan*/) {}

    // The walk that asked the questions so far is over (its tree drew again, or dropped its
    // nodes): whatever the namespace kept to answer them faster must go, so that nothing is
    // carried from one walk into the next and no answer outlives the items it was about.
    virtual void ReleaseCache() {}

    // Asked, on the walk's thread, while the namespace waits for a folder that is being read
    // elsewhere (every few tens of milliseconds): the window keeps itself answering here. It may
    // end the wait by throwing; the read in flight is then abandoned, never awaited.
    void SetWhileWaiting(std::function<void()> poll) { whileWaiting_ = std::move(poll); }

protected:
    void WhileWaiting() const {
        if (whileWaiting_)
            whileWaiting_();
    }
    // Whether a wait keeps its window answering (a poll is set), or holds it.
    [[nodiscard]] bool WaitsWithPoll() const noexcept { return static_cast<bool>(whileWaiting_); }

private:
    std::function<void()> whileWaiting_;
};

} // namespace ravelmark
