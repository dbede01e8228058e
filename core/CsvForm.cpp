// The listing as a table for spreadsheets (RFC 4180): UTF-8, CR LF, a header row
//     path,level,kind,size,modified,modified_iso8601,state,unread,target
// then one row per node in pre-order. "path" is the node's path below the root, the shown names
// joined by "/"; the root's own row has ".". "kind" is as KindText says; "size" in bytes;
// "modified" the local date and time as spreadsheets take it for one ("2026-12-17 14:03:09"),
// "modified_iso8601" the same instant in ISO 8601 with the local offset, for programs and for
// times a spreadsheet would not tell apart (the hour repeated when clocks go back); all three
// empty when the details are not known; "state" is empty when they are, else StateText's word;
// "unread" is empty but for a folder that shows nothing because it was not read, where it says
// why (the words of ListingForms.h); "target" is a link's text, followed or not. Names are made
// valid UTF-8 (ill-formed parts as U+FFFD), control characters kept as the pane's text has them.
//
// A cell whose text begins with "=", "+", "-", "@", a tab or a CR gets one apostrophe before
// it ("'=1+1"): spreadsheets read such a cell as a formula (or, after a tab or CR, may strip them
// and then do), so a name could compute, fetch or link; with the apostrophe it stays text. Every
// other cell is written as it is. A field is quoted, its quotes doubled, when it holds a comma, a
// quote, a control character (CR, LF, tab) or a leading or trailing space. An empty tree writes
// the header alone.

#include "FormText.h"

namespace ravelmark {

namespace {

struct CsvState final : FormState {
    std::string line;
    std::string field;
};

std::unique_ptr<FormState> Start() {
    return std::make_unique<CsvState>();
}

void Begin(FormState& state) {
    state.Write("path,level,kind,size,modified,modified_iso8601,state,unread,target\r\n");
}

// Whether a spreadsheet would take a cell that begins with `c` for a formula.
bool StartsFormula(char c) noexcept {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

void AppendField(std::string& out, std::string_view field) {
    const std::string_view guard = !field.empty() && StartsFormula(field.front()) ? "'" : "";
    bool quoted = !field.empty() && (field.front() == ' ' || field.back() == ' ');
    for (std::size_t i = 0; i < field.size() && !quoted; ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        quoted = c == ',' || c == '"' || c < 0x20 || c == 0x7F;
    }
    if (!quoted) {
        out.append(guard);
        out.append(field);
        return;
    }
    out.push_back('"');
    out.append(guard);
    for (const char c : field) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void Item(FormState& base, const ListedNode& node) {
    auto& state = static_cast<CsvState&>(base);
    std::string& line = state.line;
    line.clear();
    if (node.level == 0) {
        line.push_back('.');
    } else {
        state.field.clear();
        AppendUtf8(state.field, node.path);
        AppendField(line, state.field);
    }
    line.push_back(',');
    AppendDecimal(line, node.level);
    line.push_back(',');
    line.append(KindText(node));
    line.push_back(',');
    if (DetailsKnown(node)) {
        AppendDecimal(line, node.details->size);
        line.push_back(',');
        // A year before 0 or after 9999 begins with its sign: a field, never a formula.
        state.field.clear();
        AppendSpreadsheetTime(state.field, node.details->modified, node.details->utcOffset);
        AppendField(line, state.field);
        line.push_back(',');
        state.field.clear();
        AppendIso8601(state.field, node.details->modified, node.details->utcOffset);
        AppendField(line, state.field);
        line.push_back(',');
    } else {
        line.append(",,,");
        if (node.details != nullptr)
            line.append(StateText(node.details->state));
    }
    line.push_back(',');
    if (!node.unread.empty()) {
        state.field.clear();
        AppendUtf8(state.field, node.unread);
        AppendField(line, state.field);
    }
    line.push_back(',');
    if (node.details != nullptr && !node.details->target.empty()) {
        state.field.clear();
        AppendUtf8(state.field, node.details->target);
        AppendField(line, state.field);
    }
    line.append("\r\n");
    state.Write(line);
}

void Leave(FormState&, const ListedNode&) {}

void End(FormState&, const ListingTotals&) {}

} // namespace

const FormWriter& CsvWriter() {
    static const FormWriter writer{
        {"Table for spreadsheets (*.csv)", "csv", true}, Start, Begin, Item, Leave, End};
    return writer;
}

} // namespace ravelmark
