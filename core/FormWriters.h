#pragma once

// The table of callbacks behind each listing form (ListingForms.h): WriteForm walks the pane's
// nodes in pre-order and calls the form's writer for each node, once more after the last node
// below each folder that has children, and once at the end. Each form fills one FormWriter;
// what it writes goes to the state's sink. Not for use outside the core's forms.

#include "ListingForms.h"

#include <memory>

namespace ravelmark {

// One node as the writers see it.
struct ListedNode {
    NodeId id = kNoNode;
    std::uint32_t level = 0;   // 0: the root
    std::string_view text;     // the name as the pane shows it (control bytes as "?")
    std::string_view bytes;    // the name's exact bytes (the root: its full path)
    // The shown names from below the root down to this node, joined by "/"; empty for the root.
    std::string_view path;
    bool folder = false;       // shown as a folder
    bool last = true;          // the last child of its parent (the root: true)
    std::uint32_t childCount = 0;
    const ItemDetails* details = nullptr; // null for a form without details
    // Whether its size counts in the totals: false for a file already counted under another
    // name (a hard link) and for everything below a folder already counted (reached again
    // through a followed link), as du counts each file once.
    bool counted = true;
    // For a folder that shows nothing although it may hold items: why it was not read, in the
    // words every form uses (UnreadText); empty otherwise, also for a plainly empty folder.
    std::string_view unread;
};

// A writer's state for one listing; each form derives its own.
struct FormState {
    virtual ~FormState() = default;
    const ListingContext* context = nullptr;
    const FormSink* sink = nullptr;
    void Write(std::string_view bytes) const { (*sink)(bytes); }
};

struct FormWriter {
    FormInfo info;
    std::unique_ptr<FormState> (*start)();
    void (*begin)(FormState& state);
    void (*item)(FormState& state, const ListedNode& node);
    // After the last node below `folder`, for a folder with children only; the folder's path
    // and details are not given again.
    void (*leave)(FormState& state, const ListedNode& folder);
    void (*end)(FormState& state, const ListingTotals& totals);
};

// The forms' writers, one per file.
[[nodiscard]] const FormWriter& TextWriter();
[[nodiscard]] const FormWriter& TreeLinesWriter();
[[nodiscard]] const FormWriter& MarkdownWriter();
[[nodiscard]] const FormWriter& WebPageWriter();
[[nodiscard]] const FormWriter& CsvWriter();
[[nodiscard]] const FormWriter& JsonWriter();

} // namespace ravelmark
