// The listing as a CommonMark nested list. The root is the top item and every node below it an
// item of the list under its parent's item: "- " after two spaces per level (the column where
// the parent item's text starts, which is what CommonMark nests on). A folder's name is followed
// by "/". Names are as the pane shows them (AppendShownText: valid UTF-8, no control character),
// escaped so that each renders as exactly that text and nothing else:
// - every ASCII character that takes part in CommonMark's inlines or starts a block gets a
//   backslash: \ ` * _ [ ] < > # + - ! ( ) | ~ & $ (| and ~ for the tables and strikethrough
//   of GitHub's dialect, $ for the maths of some renderers);
// - a "." after leading digits gets one, so that "1. x" is no ordered list;
// - leading and trailing spaces are written "&#32;", which CommonMark neither strips nor reads as
//   indentation or a hard line break.
// A folder that shows nothing because it was not read says why after its name, in the same escaped
// text: "- docs/ \[not read: Permission denied\]" (the words of ListingForms.h).
// LF line ends. An empty tree writes nothing.

#include "FormText.h"

namespace ravelmark {

namespace {

constexpr std::string_view kEscaped = "\\`*_[]<>#+-!()|~&$";

struct MarkdownState final : FormState {
    std::string line;
    std::string shown;
};

std::unique_ptr<FormState> Start() {
    return std::make_unique<MarkdownState>();
}

void Begin(FormState&) {}

// Whether each byte gets a backslash before it (kEscaped), made once.
struct EscapeTable {
    bool escaped[256] = {};
    constexpr EscapeTable() {
        for (const char c : kEscaped)
            escaped[static_cast<unsigned char>(c)] = true;
    }
};
constexpr EscapeTable kEscapeTable;

void AppendMarkdownText(std::string& out, std::string_view shown) {
    std::size_t first = 0;
    while (first < shown.size() && shown[first] == ' ')
        ++first;
    std::size_t end = shown.size();
    while (end > first && shown[end - 1] == ' ')
        --end;
    for (std::size_t i = 0; i < first; ++i)
        out.append("&#32;");
    // Every byte of a multi-byte character is 80-FF: only ASCII can be markup. Runs of bytes
    // that need nothing go over at once.
    bool leadingDigits = first == 0;
    std::size_t run = first;
    for (std::size_t i = first; i < end; ++i) {
        const char c = shown[i];
        if (kEscapeTable.escaped[static_cast<unsigned char>(c)] ||
            (c == '.' && leadingDigits && i > 0)) {
            out.append(shown.substr(run, i - run));
            out.push_back('\\');
            run = i;
        }
        leadingDigits = leadingDigits && c >= '0' && c <= '9';
    }
    out.append(shown.substr(run, end - run));
    for (std::size_t i = end; i < shown.size(); ++i)
        out.append("&#32;");
}

void Item(FormState& base, const ListedNode& node) {
    auto& state = static_cast<MarkdownState&>(base);
    state.shown.clear();
    AppendShownText(state.shown, node.text);
    state.line.assign(std::size_t{2} * node.level, ' ');
    state.line.append("- ");
    AppendMarkdownText(state.line, state.shown);
    if (node.folder)
        state.line.push_back('/');
    if (!node.unread.empty()) {
        state.shown.assign("[not read: ");
        AppendShownText(state.shown, node.unread);
        state.shown.push_back(']');
        state.line.push_back(' ');
        AppendMarkdownText(state.line, state.shown);
    }
    state.line.push_back('\n');
    state.Write(state.line);
}

void Leave(FormState&, const ListedNode&) {}

void End(FormState&, const ListingTotals&) {}

} // namespace

const FormWriter& MarkdownWriter() {
    static const FormWriter writer{
        {"Markdown (*.md)", "md", false}, Start, Begin, Item, Leave, End};
    return writer;
}

} // namespace ravelmark
