#include "ListRules.h"

#include <utility>

namespace ravelmark {

bool ListAdmits(const TShellFolder& item, const std::string& mask, std::string& scratch) {
    if (PassesEveryName(mask))
        return true;
    item.GetName(NameKind::Display, scratch);
    return PassesMask(scratch, mask);
}

std::optional<WalkPlan> ListWalkPlan(std::int32_t depth, const std::string& mask,
                                     TShellObjectTypes types) {
    // A node at level L opens when L <= depth - 2, so levels below depth - 1 are listed.
    if (depth < 2)
        return std::nullopt;
    WalkPlan plan;
    plan.listedLevels = static_cast<std::uint32_t>(depth - 1);
    plan.types = types;
    if (!PassesEveryName(mask))
        plan.admits = [mask](std::string_view name) { return PassesMask(name, mask); };
    return plan;
}

} // namespace ravelmark
