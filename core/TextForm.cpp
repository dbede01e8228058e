// The plain listing as a form: byte for byte what WriteListing (ListingWriter.cpp) writes, one
// line per node in pre-order, one tab per level, the node's text unchanged, CR LF.

#include "FormWriters.h"

namespace ravelmark {

namespace {

struct TextState final : FormState {
    std::string line;
};

std::unique_ptr<FormState> Start() {
    return std::make_unique<TextState>();
}

void Begin(FormState&) {}

void Item(FormState& base, const ListedNode& node) {
    auto& state = static_cast<TextState&>(base);
    state.line.assign(node.level, '\t');
    state.line.append(node.text);
    state.line.append("\r\n");
    state.Write(state.line);
}

void Leave(FormState&, const ListedNode&) {}

void End(FormState&, const ListingTotals&) {}

} // namespace

const FormWriter& TextWriter() {
    // The save dialog's entry as the program has always named it.
    static const FormWriter writer{
        {"Text file {*.txt)", "txt", false}, Start, Begin, Item, Leave, End};
    return writer;
}

} // namespace ravelmark
