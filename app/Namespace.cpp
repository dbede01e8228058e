/*
 * A replacement, while set, is returned ahead of the built-in namespace; it is only borrowed here,
 * so it must outlive every reference handed out.
 */
#include "Namespace.h"

#include "LinuxNamespace.h"

#include <memory>

namespace ravelmark {

namespace {
ShellNamespace* g_replacement = nullptr;
} // namespace

ShellNamespace& ProgramNamespace() {
    if (g_replacement != nullptr)
        return *g_replacement;
    static LinuxNamespace desktop;
    return desktop;
}

ShellNamespace* ReplaceProgramNamespace(ShellNamespace* ns) {
    ShellNamespace* previous = g_replacement;
    g_replacement = ns;
    return previous;
}

} // namespace ravelmark
