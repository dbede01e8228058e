#pragma once

// The namespace the program's folder trees show: the Linux desktop's, made at the first use and
// kept for the run. Tests put a namespace of their own in its place before making the windows.

namespace ravelmark {

class ShellNamespace;

[[nodiscard]] ShellNamespace& ProgramNamespace();
// Puts ns in place of the program's namespace (nullptr brings back the desktop's) and returns
// the one it replaces.
ShellNamespace* ReplaceProgramNamespace(ShellNamespace* ns);

} // namespace ravelmark
