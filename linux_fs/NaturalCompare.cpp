#include "NaturalCompare.h"

#include "NameCollator.h"

namespace ravelmark {

namespace {

// Never destroyed: a reading thread may still sort a folder while the process exits.
const NameCollator& ProcessNameCollator() {
    static const NameCollator* const collator = new NameCollator(CollationLocaleFromEnvironment());
    return *collator;
}

} // namespace

int NaturalCompare(std::string_view a, std::string_view b) noexcept {
    return ProcessNameCollator().Compare(a, b);
}

bool AppendNaturalKey(std::string_view name, std::string& out) {
    return ProcessNameCollator().AppendPrimaryKey(name, out);
}

} // namespace ravelmark
