#pragma once

// How our widgets run program code that Qt called: through their owner's guard, which reports
// errors; without one, an error is logged and goes no further, so it never unwinds through Qt.

#include <functional>

namespace ravelmark {

using GuardHook = std::function<void(const std::function<void()>&)>;

void RunGuarded(const GuardHook& guard, const std::function<void()>& action) noexcept;

} // namespace ravelmark
