// The listing as a CommonMark nested list. The root is the top item and every node below it an
// item of the list under its parent's item: "- " after two spaces per level (the column where
// the parent item's text starts, which is what CommonMark nests on). A folder's name is followed
// by "/". Names are as the pane shows them (AppendShownText: valid UTF-8, no control character),
// written so that each renders as exactly that text and nothing else, in CommonMark and in
// GitHub's dialect (its tables, strikethrough, task lists and autolinks):
// - every ASCII character that takes part in CommonMark's inlines or starts a block gets a
//   backslash: \ ` * _ [ ] < > # + - ! ( ) | ~ & $ : (| and ~ for the tables and strikethrough
//   of GitHub's dialect, : for its links that begin with a scheme such as "http://", $ for the
//   maths of some renderers);
// - a "." after leading digits gets one, so that "1. x" is no ordered list, and a "." after
//   "www" (any case), so that "www.example.com" is no link;
// - an "@" after a character that an e-mail address may hold gets an empty HTML comment "<!-- -->"
//   before it: GitHub's dialect finds addresses in the text after escapes are undone, so only
//   something that is not text can part "user" from "@example.com". Renderers show nothing of a
//   comment (GitHub strips it, cmark writes it as a comment);
// - leading and trailing spaces are written "&#32;", which CommonMark neither strips nor reads as
//   indentation or a hard line break.
// A folder that shows nothing because it was not read says why after its name, in the same escaped
// text: "- docs/ \[not read\: Permission denied\]" (the words of ListingForms.h).
// LF line ends. An empty tree writes nothing. (":tada:" stays: GitHub makes an emoji of it after
// rendering, which no escape prevents.)

#include "FormText.h"

namespace ravelmark {

namespace {

constexpr std::string_view kEscaped = "\\`*_[]<>#+-!()|~&$:";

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

// Whether `c` may stand right before the "@" of an address that GitHub's dialect links.
bool InAddress(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '+' || c == '-' || c == '_';
}

// Whether the "." at `at` follows "www" in any case.
bool AfterWww(std::string_view shown, std::size_t at) noexcept {
    if (at < 3)
        return false;
    for (std::size_t i = at - 3; i < at; ++i)
        if (shown[i] != 'w' && shown[i] != 'W')
            return false;
    return true;
}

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
        if (c == '@' && i > first && InAddress(shown[i - 1])) {
            out.append(shown.substr(run, i - run));
            out.append("<!-- -->");
            run = i;
        } else if (kEscapeTable.escaped[static_cast<unsigned char>(c)] ||
                   (c == '.' && ((leadingDigits && i > 0) || AfterWww(shown, i)))) {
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
