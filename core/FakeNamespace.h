#pragma once

// An in-memory namespace for tests: items are made by the test, every question the folder tree
// asks is written to a log, and failures can be arranged item by item.

#include "ShellNamespace.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ravelmark {

class FakeNamespace final : public ShellNamespace {
public:
    using ItemId = std::uint32_t;
    static constexpr ItemId kDesktop = 0;

    struct Entry {
        std::string name;    // relative identifier, and the name unless overridden below
        std::string display; // overrides, used when not empty
        std::string normal;
        std::string parsing; // default: the parent's parsing path, "/", the name
        bool folder = false;
        bool hasFolder = false;
        bool hidden = false;
        bool enumerationFails = false;
        // A folder that cannot be read for this reason: no items, no enumerator, and the reason
        // as the last failure.
        FolderFailure failure;
        // A link back to the folder this many levels above it (ItemRecord::leadsBackUp).
        std::uint16_t leadsBackUp = 0;
        bool canRename = true;
        bool renameFails = false;
        ItemId parent = kDesktop;
        std::vector<ItemId> children;
    };

    FakeNamespace();

    ItemId AddFolder(ItemId parent, const std::string& name);
    ItemId AddFile(ItemId parent, const std::string& name);
    Entry& operator[](ItemId id) { return items_.at(id); }
    [[nodiscard]] const Entry& operator[](ItemId id) const { return items_.at(id); }
    // Builds folders and files from lines such as "a/", "a/b.txt", "a/c/" under `parent`
    // (a trailing "/" makes a folder). Returns the id of the last item made.
    ItemId AddTree(ItemId parent, const std::vector<std::string>& paths);
    [[nodiscard]] ItemId Find(const std::string& parsingPath) const;

    void SetSpecialFolder(TRootFolder rf, ItemId id) { special_[rf] = id; }

    // Every question asked, in order, as "Verb name" lines.
    std::vector<std::string> log;
    // Called first when a folder is asked whether it has items: a test may throw there, as a
    // wait that the user stops.
    std::function<void(const Entry&)> onHasItems;
    // Optional order of a folder's items (default: by name bytes).
    std::function<int(const Entry&, const Entry&)> order;

    const TShellFolder& Desktop() override { return desktop_; }
    std::optional<OwnedItem> ResolveSpecialFolder(TRootFolder rf) override;
    std::optional<OwnedItem> ResolvePath(std::string_view path) override;
    std::unique_ptr<ItemEnumerator> Enumerate(const TShellFolder& folder,
                                              TShellObjectTypes types) override;
    void GetName(const TShellFolder& item, NameKind kind, std::string& out) override;
    bool HasSubFolders(const TShellFolder& item) override;
    bool HasItems(const TShellFolder& item, TShellObjectTypes types) override;
    FolderFailure LastFailure() const override { return lastFailure_; }
    bool CanRename(const TShellFolder& item) override;
    bool IsShared(const TShellFolder& item) override;
    int Compare(const TShellFolder& folder, const TShellFolder& a, const TShellFolder& b) override;
    std::string IconName(const TShellFolder& item, bool open) override;
    std::optional<OwnedItem> Rename(const TShellFolder& item, std::string_view newName) override;
    // Logged as "PlanWalk <name> <levels>": the namespace has nothing to read ahead.
    void PlanWalk(const TShellFolder& start, const WalkPlan& plan) override;

    [[nodiscard]] static bool Passes(const Entry& entry, TShellObjectTypes types);
    [[nodiscard]] std::string ParsingPathOf(ItemId id) const;

private:
    class Enumerator;
    OwnedItem Owned(ItemId id) const;

    std::vector<Entry> items_;
    std::map<TRootFolder, ItemId> special_;
    TShellFolder desktop_;
    FolderFailure lastFailure_;
};

} // namespace ravelmark
