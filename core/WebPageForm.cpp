// PLACEHOLDER, to be replaced whole: the web-page form is written by another engineer against
// FormWriters.h in a file of this name, which takes this one's place when the branches merge.
// Until then it only keeps InfoOf and the driver's switch linking: it writes nothing.

#include "FormWriters.h"

namespace ravelmark {

namespace {

std::unique_ptr<FormState> Start() {
    return std::make_unique<FormState>();
}
void Begin(FormState&) {}
void Item(FormState&, const ListedNode&) {}
void Leave(FormState&, const ListedNode&) {}
void End(FormState&, const ListingTotals&) {}

} // namespace

const FormWriter& WebPageWriter() {
    static const FormWriter writer{
        {"Web page (*.html)", "html", false}, Start, Begin, Item, Leave, End};
    return writer;
}

} // namespace ravelmark
