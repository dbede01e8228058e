/*
 * Runs an action through the guard, or directly without one, and logs whatever is thrown, since an
 * exception leaving a noexcept function ends the program.
 */
#include "GuardHook.h"

#include <QtGlobal>

#include <exception>

namespace ravelmark {

void RunGuarded(const GuardHook& guard, const std::function<void()>& action) noexcept {
    try {
        if (guard)
            guard(action);
        else
            action();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    } catch (...) {
        qWarning("unknown exception");
    }
}

} // namespace ravelmark
