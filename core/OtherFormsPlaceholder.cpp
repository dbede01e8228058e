// TEMPORARY, to be dropped when the other forms' writers are merged: writers that write nothing
// for the forms written on another branch, so that the driver's table links meanwhile.

#include "FormWriters.h"

namespace ravelmark {

namespace {

std::unique_ptr<FormState> StartNothing() {
    return std::make_unique<FormState>();
}
void BeginNothing(FormState&) {}
void ItemNothing(FormState&, const ListedNode&) {}
void LeaveNothing(FormState&, const ListedNode&) {}
void EndNothing(FormState&, const ListingTotals&) {}

FormWriter Nothing(std::string_view filterName, std::string_view extension, bool needsDetails) {
    return {{filterName, extension, needsDetails},
            StartNothing,
            BeginNothing,
            ItemNothing,
            LeaveNothing,
            EndNothing};
}

} // namespace

const FormWriter& TextWriter() {
    static const FormWriter writer = Nothing("Text (*.txt)", "txt", false);
    return writer;
}
const FormWriter& TreeLinesWriter() {
    static const FormWriter writer = Nothing("Tree lines (*.txt)", "txt", false);
    return writer;
}
const FormWriter& MarkdownWriter() {
    static const FormWriter writer = Nothing("Markdown (*.md)", "md", false);
    return writer;
}
const FormWriter& CsvWriter() {
    static const FormWriter writer = Nothing("CSV (*.csv)", "csv", true);
    return writer;
}
const FormWriter& JsonWriter() {
    static const FormWriter writer = Nothing("JSON (*.json)", "json", true);
    return writer;
}

} // namespace ravelmark
