// The listing drawn as tree(1) draws it: the root's path on the first line, then each node below
// the root after the lines of its ancestors ("│   ", or four spaces below a last child) and its
// own branch ("├── ", "└── " for a last child), then an empty line and the count of folders and
// files below the root ("1 folder, 2 files"). A folder that shows nothing because it was not read
// says why after two spaces, as tree(1) marks one it could not open: "docs  [not read: Permission
// denied]" (the words of ListingForms.h). Names as the pane shows them, valid UTF-8 with no
// control character (AppendShownText); LF line ends. An empty tree writes nothing.

#include "FormText.h"

#include <vector>

namespace ravelmark {

namespace {

struct TreeLinesState final : FormState {
    std::string line;
    // For each level from 1 down to the current node's parent: whether the node at that level
    // was the last child of its parent.
    std::vector<bool> lastAt;
    bool listed = false; // the root was written
};

std::unique_ptr<FormState> Start() {
    return std::make_unique<TreeLinesState>();
}

void Begin(FormState&) {}

void Item(FormState& base, const ListedNode& node) {
    auto& state = static_cast<TreeLinesState&>(base);
    state.line.clear();
    if (node.level == 0) {
        state.listed = true;
        const std::string_view path = state.context->rootPath;
        AppendShownText(state.line, path.empty() ? node.text : path);
    } else {
        state.lastAt.resize(node.level);
        state.lastAt[node.level - 1] = node.last;
        for (std::uint32_t level = 1; level < node.level; ++level)
            state.line.append(state.lastAt[level - 1] ? "    " : "\xE2\x94\x82   ");
        state.line.append(node.last ? "\xE2\x94\x94\xE2\x94\x80\xE2\x94\x80 "
                                    : "\xE2\x94\x9C\xE2\x94\x80\xE2\x94\x80 ");
        AppendShownText(state.line, node.text);
    }
    // As tree(1) marks a folder it could not open, in our words.
    if (!node.unread.empty()) {
        state.line.append("  [not read: ");
        AppendShownText(state.line, node.unread);
        state.line.push_back(']');
    }
    state.line.push_back('\n');
    state.Write(state.line);
}

void Leave(FormState&, const ListedNode&) {}

void End(FormState& base, const ListingTotals& totals) {
    auto& state = static_cast<TreeLinesState&>(base);
    if (!state.listed)
        return;
    std::string& line = state.line;
    line.clear();
    line.push_back('\n');
    AppendDecimal(line, totals.folders);
    line.append(totals.folders == 1 ? " folder, " : " folders, ");
    AppendDecimal(line, totals.files);
    line.append(totals.files == 1 ? " file\n" : " files\n");
    state.Write(line);
}

} // namespace

const FormWriter& TreeLinesWriter() {
    static const FormWriter writer{
        {"Text with tree lines (*.txt)", "txt", false}, Start, Begin, Item, Leave, End};
    return writer;
}

} // namespace ravelmark
