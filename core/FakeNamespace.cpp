/*
 * Answers the folder tree's questions from a vector of entries held in memory. An ItemId is an
 * index into that vector and also the key of each item handed out; entries are never erased, so
 * ids stay good, but a reference to an entry does not survive an addition. Resolving, reading,
 * renaming and walk planning write to the log, while naming, comparing and icon questions do not.
 * Enumerate, HasSubFolders and HasItems also overwrite the last failure, so it must be read before
 * the next of these is asked.
 */
#include "FakeNamespace.h"

namespace ravelmark {

// Walks one folder's children by position. It holds a reference to the namespace, so it must not
// outlive it.
class FakeNamespace::Enumerator final : public ItemEnumerator {
public:
    Enumerator(FakeNamespace& ns, ItemId folder, TShellObjectTypes types)
        : ns_(ns), folder_(folder), types_(types) {}

    bool Next(ItemRecord& out) override {
        // Looked up again on each call, because items added between calls may move the entries;
        // children appended meanwhile are still reached.
        const auto& children = ns_.items_.at(folder_).children;
        while (next_ < children.size()) {
            const ItemId id = children[next_++];
            const Entry& entry = ns_.items_.at(id);
            if (!Passes(entry, types_))
                continue;
            // Only items handed out are logged; those the types filter out leave no trace.
            ns_.log.push_back("Next " + entry.name);
            out.name = entry.name;
            out.key = id;
            out.flags = static_cast<std::uint8_t>((entry.folder ? ifFolder : 0) |
                                                  (entry.hasFolder ? ifHasFolder : 0));
            out.leadsBackUp = entry.leadsBackUp;
            return true;
        }
        return false;
    }

private:
    FakeNamespace& ns_;
    ItemId folder_;
    TShellObjectTypes types_;
    std::size_t next_ = 0;
};

namespace {
FakeNamespace::Entry MakeEntry(const std::string& name, bool folder, FakeNamespace::ItemId parent) {
    FakeNamespace::Entry entry;
    entry.name = name;
    entry.folder = folder;
    // A folder can be opened unless the test clears this mark afterwards, which makes Enumerate
    // and HasItems refuse it.
    entry.hasFolder = folder;
    entry.parent = parent;
    return entry;
}
} // namespace

// The desktop must be the first entry, since its id is 0. It is its own parent, so climbing
// parents has to stop at it explicitly.
FakeNamespace::FakeNamespace()
    : items_{MakeEntry("Desktop", true, kDesktop)},
      desktop_(*this, nullptr, "Desktop", kDesktop, ifFolder | ifHasFolder) {
    items_[kDesktop].parsing = "/desktop";
    special_[TRootFolder::rfDesktop] = kDesktop;
}

FakeNamespace::ItemId FakeNamespace::AddFolder(ItemId parent, const std::string& name) {
    const auto id = static_cast<ItemId>(items_.size());
    items_.push_back(MakeEntry(name, true, parent));
    // The parent is looked up after the push, which may have moved all entries.
    items_.at(parent).children.push_back(id);
    return id;
}

FakeNamespace::ItemId FakeNamespace::AddFile(ItemId parent, const std::string& name) {
    const auto id = static_cast<ItemId>(items_.size());
    items_.push_back(MakeEntry(name, false, parent));
    items_.at(parent).children.push_back(id);
    return id;
}

// Existing names are reused, so "a/" followed by "a/b.txt" makes one folder. With no paths the
// result is `parent` itself.
FakeNamespace::ItemId FakeNamespace::AddTree(ItemId parent, const std::vector<std::string>& paths) {
    ItemId last = parent;
    for (const std::string& path : paths) {
        ItemId at = parent;
        std::size_t start = 0;
        while (start < path.size()) {
            const std::size_t slash = path.find('/', start);
            // A part is a folder when a slash follows it: "a/b.txt" gives folder "a", then file
            // "b.txt" from offset 2. In "a/c/" the start reaches the length, 4, after "c", so no
            // empty name is made.
            const bool isFolder = slash != std::string::npos;
            const std::string name =
                path.substr(start, isFolder ? slash - start : std::string::npos);
            // The desktop's id stands for "not found", as the desktop is nobody's child.
            ItemId found = kDesktop;
            for (ItemId child : items_.at(at).children) {
                if (items_.at(child).name == name)
                    found = child;
            }
            if (found == kDesktop)
                found = isFolder ? AddFolder(at, name) : AddFile(at, name);
            at = found;
            start = isFolder ? slash + 1 : path.size();
        }
        last = at;
    }
    return last;
}

// Climbs to the nearest ancestor with a path of its own and appends names on the way back: "b.txt"
// in "a" on the desktop gives "/desktop/a/b.txt".
std::string FakeNamespace::ParsingPathOf(ItemId id) const {
    const Entry& entry = items_.at(id);
    if (!entry.parsing.empty())
        return entry.parsing;
    if (id == kDesktop)
        return entry.name;
    return ParsingPathOf(entry.parent) + "/" + entry.name;
}

// Compares whole paths byte for byte in id order, so the earliest item wins when two share a path.
// The largest id value means none.
FakeNamespace::ItemId FakeNamespace::Find(const std::string& parsingPath) const {
    for (ItemId id = 0; id < items_.size(); ++id) {
        if (ParsingPathOf(id) == parsingPath)
            return id;
    }
    return static_cast<ItemId>(-1);
}

// A hidden item needs otHidden as well as the bit for its kind; otHidden alone lets nothing
// through.
bool FakeNamespace::Passes(const Entry& entry, TShellObjectTypes types) {
    if (entry.hidden && !(types & otHidden))
        return false;
    return entry.folder ? (types & otFolders) != 0 : (types & otNonFolders) != 0;
}

OwnedItem FakeNamespace::Owned(ItemId id) const {
    const Entry& entry = items_.at(id);
    OwnedItem owned;
    owned.name = entry.name;
    owned.key = id;
    owned.flags = static_cast<std::uint8_t>((entry.folder ? ifFolder : 0) |
                                            (entry.hasFolder ? ifHasFolder : 0));
    return owned;
}

std::optional<OwnedItem> FakeNamespace::ResolveSpecialFolder(TRootFolder rf) {
    log.push_back("ResolveSpecialFolder " + std::string(RootFolderName(rf)));
    const auto found = special_.find(rf);
    if (found == special_.end())
        return std::nullopt;
    return Owned(found->second);
}

std::optional<OwnedItem> FakeNamespace::ResolvePath(std::string_view path) {
    log.push_back("ResolvePath " + std::string(path));
    const ItemId id = Find(std::string(path));
    if (id == static_cast<ItemId>(-1))
        return std::nullopt;
    return Owned(id);
}

std::unique_ptr<ItemEnumerator> FakeNamespace::Enumerate(const TShellFolder& folder,
                                                         TShellObjectTypes types) {
    const Entry& entry = items_.at(folder.Key());
    log.push_back("Enumerate " + entry.name);
    // Set for readable folders too, which clears an older reason. With enumerationFails alone the
    // result is null while no reason is recorded.
    lastFailure_ = entry.failure;
    if (entry.enumerationFails || !entry.hasFolder || entry.failure.what != ReadFailure::kNone)
        return nullptr;
    return std::make_unique<Enumerator>(*this, folder.Key(), types);
}

void FakeNamespace::GetName(const TShellFolder& item, NameKind kind, std::string& out) {
    const Entry& entry = items_.at(item.Key());
    switch (kind) {
    case NameKind::Display:
        out = entry.display.empty() ? entry.name : entry.display;
        break;
    case NameKind::Normal:
        out = entry.normal.empty() ? entry.name : entry.normal;
        break;
    case NameKind::Parsing:
        out = ParsingPathOf(item.Key());
        break;
    }
}

bool FakeNamespace::HasSubFolders(const TShellFolder& item) {
    const Entry& entry = items_.at(item.Key());
    log.push_back("HasSubFolders " + entry.name);
    lastFailure_ = entry.failure;
    if (entry.failure.what != ReadFailure::kNone)
        return false;
    for (ItemId child : entry.children) {
        // Asked with otFolders alone, so a hidden sub-folder does not count.
        if (Passes(items_.at(child), otFolders))
            return true;
    }
    return false;
}

bool FakeNamespace::HasItems(const TShellFolder& item, TShellObjectTypes types) {
    const Entry& entry = items_.at(item.Key());
    log.push_back("HasItems " + entry.name);
    // Runs before the last failure is replaced: if the hook throws, the question is already logged
    // but the previous failure stands. The hook must not add items, as `entry` is used again
    // below.
    if (onHasItems)
        onHasItems(entry);
    lastFailure_ = entry.failure;
    if (!entry.hasFolder || entry.enumerationFails || entry.failure.what != ReadFailure::kNone)
        return false;
    for (ItemId child : entry.children) {
        if (Passes(items_.at(child), types))
            return true;
    }
    return false;
}

bool FakeNamespace::CanRename(const TShellFolder& item) {
    return items_.at(item.Key()).canRename;
}

bool FakeNamespace::IsShared(const TShellFolder&) {
    return false;
}

int FakeNamespace::Compare(const TShellFolder&, const TShellFolder& a, const TShellFolder& b) {
    const Entry& x = items_.at(a.Key());
    const Entry& y = items_.at(b.Key());
    // The test's order must be consistent in sign, like the byte comparison it replaces: negative
    // when the first item comes first.
    if (order)
        return order(x, y);
    return x.name.compare(y.name);
}

std::string FakeNamespace::IconName(const TShellFolder& item, bool open) {
    if (!items_.at(item.Key()).folder)
        return "text-x-generic";
    return open ? "folder-open" : "folder";
}

// The id, and so the key, stays the same. Descendants without a path of their own follow the new
// name, since their paths are built from their parents.
std::optional<OwnedItem> FakeNamespace::Rename(const TShellFolder& item, std::string_view newName) {
    Entry& entry = items_.at(item.Key());
    log.push_back("Rename " + entry.name + " " + std::string(newName));
    if (entry.renameFails)
        return std::nullopt;
    entry.name = std::string(newName);
    // A parsing path given by the test ends in the old name; it ends in the new one now.
    if (const auto slash = entry.parsing.rfind('/'); slash != std::string::npos)
        entry.parsing = entry.parsing.substr(0, slash + 1) + entry.name;
    // Overrides would hide the new name from GetName, so they are dropped.
    entry.display.clear();
    entry.normal.clear();
    return Owned(item.Key());
}

void FakeNamespace::PlanWalk(const TShellFolder& start, const WalkPlan& plan) {
    log.push_back("PlanWalk " + items_.at(start.Key()).name + " " +
                  std::to_string(plan.listedLevels));
}

} // namespace ravelmark
