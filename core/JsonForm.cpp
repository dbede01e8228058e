// The listing as JSON (RFC 8259): one object, a record of the listing a program can take as it
// stands. Its members, in this order:
//     "format"        "ravelmark-listing", and "version" 1: a program checks both before reading
//                     on; later versions only add members, here and in the nodes
//     "folder"        the dropped folder's full path, as text (its exact bytes: the tree's "bytes")
//     "depth"         "Max Depth:" (--depth), the levels listed, the folder itself the first
//     "fileTypes"     the filter's mask ("*.*": all files)
//     "hiddenListed"  whether hidden items were listed (the window never lists them)
//     "listed"        when the listing was made, ISO 8601 with the local offset
//     "tree"          the root node, null for an empty pane
//     "totals"        below the root: "folders", "files" (every item that is not a folder),
//                     "bytes" (the sizes known, each file once), "unknown" (items without size
//                     and date) and "unread" (folders that could not be read; not those kept
//                     closed by the depth). Last, because they are counted while the tree is
//                     written: the listing is never held whole, nor its details read twice.
// Each node is an object of
//     "name"      the name as the pane shows it, ill-formed UTF-8 as U+FFFD; control characters
//                 (C0, DEL, C1 and U+2028, U+2029, which some JavaScript takes for line ends)
//                 escaped
//     "bytes"     the name's exact bytes in lowercase hex (the root: its full path's)
//     "kind"      "folder", "file", "link", "fifo", "socket", "character device" or
//                 "block device" (KindText)
//     "size"      in bytes, null when not known
//     "modified"  ISO 8601 with the local offset, null when not known
//     "state"     "" when the details are known, else StateText's word
//     "target"    a link's text, followed or not (only for a link)
//     "unread"    only on a folder that shows nothing because it was not read: why, in the
//                 words of ListingForms.h ("below the depth limit", "Permission denied", ...)
//     "children"  the nodes below, for every folder (empty for an empty or unread one)
// The members before the tree on the first line, then one node per line, not indented; LF line
// ends; the document ends with a line end. Written node by node as the walk goes.

#include "FormText.h"

namespace ravelmark {

namespace {

struct JsonState final : FormState {
    std::string line;
    bool comma = false; // the next node follows a sibling
    bool any = false;   // a node was written
};

std::unique_ptr<FormState> Start() {
    return std::make_unique<JsonState>();
}

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = 0;
        const std::size_t length = NextCodePoint(text, at, c);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
                out.append("\\u");
                out.push_back(kHex[(c >> 12) & 0xF]);
                out.push_back(kHex[(c >> 8) & 0xF]);
                out.push_back(kHex[(c >> 4) & 0xF]);
                out.push_back(kHex[c & 0xF]);
            } else if (c == kReplacementCharacter) {
                AppendCodePoint(out, c);
            } else {
                out.append(text.substr(at, length));
            }
        }
        at += length;
    }
    out.push_back('"');
}

void AppendHex(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
}

void Begin(FormState& base) {
    const ListingContext& context = *base.context;
    std::string head("{\"format\":\"ravelmark-listing\",\"version\":1,\"folder\":");
    AppendJsonString(head, context.rootPath);
    head.append(",\"depth\":");
    AppendDecimal(head, context.depth);
    head.append(",\"fileTypes\":");
    AppendJsonString(head, context.filter);
    head.append(context.hiddenListed ? ",\"hiddenListed\":true" : ",\"hiddenListed\":false");
    head.append(",\"listed\":\"");
    AppendIso8601(head, context.listedAt, context.listedAtOffset);
    head.append("\",\"tree\":");
    base.Write(head);
}

void Item(FormState& base, const ListedNode& node) {
    auto& state = static_cast<JsonState&>(base);
    std::string& line = state.line;
    line.clear();
    if (state.comma)
        line.push_back(',');
    line.push_back('\n');
    state.any = true;
    line.append("{\"name\":");
    AppendJsonString(line, node.text);
    line.append(",\"bytes\":\"");
    AppendHex(line, node.bytes);
    line.append("\",\"kind\":\"");
    line.append(KindText(node));
    line.append("\",\"size\":");
    if (DetailsKnown(node)) {
        AppendDecimal(line, node.details->size);
        line.append(",\"modified\":\"");
        AppendIso8601(line, node.details->modified, node.details->utcOffset);
        line.append("\",\"state\":\"\"");
    } else {
        line.append("null,\"modified\":null,\"state\":\"");
        if (node.details != nullptr)
            line.append(StateText(node.details->state));
        line.push_back('"');
    }
    if (node.details != nullptr && !node.details->target.empty()) {
        line.append(",\"target\":");
        AppendJsonString(line, node.details->target);
    }
    if (!node.unread.empty()) {
        line.append(",\"unread\":");
        AppendJsonString(line, node.unread);
    }
    if (node.childCount > 0) {
        line.append(",\"children\":[");
        state.comma = false; // its first child follows
    } else {
        line.append(node.folder ? ",\"children\":[]}" : "}");
        state.comma = true;
    }
    state.Write(line);
}

void Leave(FormState& base, const ListedNode&) {
    auto& state = static_cast<JsonState&>(base);
    state.Write("\n]}");
    state.comma = true;
}

void End(FormState& base, const ListingTotals& totals) {
    auto& state = static_cast<JsonState&>(base);
    std::string tail(state.any ? "," : "null,");
    tail.append("\n\"totals\":{\"folders\":");
    AppendDecimal(tail, totals.folders);
    tail.append(",\"files\":");
    AppendDecimal(tail, totals.files);
    tail.append(",\"bytes\":");
    AppendDecimal(tail, totals.bytes);
    tail.append(",\"unknown\":");
    AppendDecimal(tail, totals.unknown);
    tail.append(",\"unread\":");
    AppendDecimal(tail, totals.unread);
    tail.append("}}\n");
    state.Write(tail);
}

} // namespace

const FormWriter& JsonWriter() {
    static const FormWriter writer{{"JSON (*.json)", "json", true}, Start, Begin, Item, Leave, End};
    return writer;
}

} // namespace ravelmark
