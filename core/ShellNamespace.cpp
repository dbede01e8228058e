/*
 * Answers an item's questions by passing them to its namespace, adding only the identifier path
 * gathered over the parent links and the fallback to the normal name.
 */
#include "ShellNamespace.h"

#include <algorithm>

namespace ravelmark {

std::vector<std::string_view> TShellFolder::FullId() const {
    // Climbs until the item without a parent, whose own identifier is left out, then reverses. The
    // views point at the items' identifier bytes and own nothing.
    std::vector<std::string_view> ids;
    for (const TShellFolder* item = this; item->parent_ != nullptr; item = item->parent_)
        ids.push_back(item->RelativeId());
    std::reverse(ids.begin(), ids.end());
    return ids;
}

void TShellFolder::GetName(NameKind kind, std::string& out) const {
    ns_->GetName(*this, kind, out);
    // A normal name that itself begins with "::{" stays as it is.
    if (kind != NameKind::Normal && out.starts_with("::{"))
        ns_->GetName(*this, NameKind::Normal, out);
}

std::string TShellFolder::DisplayName() const {
    std::string name;
    GetName(NameKind::Display, name);
    return name;
}

std::string TShellFolder::NormalName() const {
    std::string name;
    GetName(NameKind::Normal, name);
    return name;
}

std::string TShellFolder::ParsingPath() const {
    std::string name;
    GetName(NameKind::Parsing, name);
    return name;
}

bool TShellFolder::HasSubFolders() const {
    return ns_->HasSubFolders(*this);
}
bool TShellFolder::HasItems(TShellObjectTypes types) const {
    return ns_->HasItems(*this, types);
}
bool TShellFolder::CanRename() const {
    return ns_->CanRename(*this);
}
bool TShellFolder::IsShared() const {
    return ns_->IsShared(*this);
}

} // namespace ravelmark
