#pragma once

// The desktop's execute service: opens an address (a mailto request or a web address) with the
// user's default handler for its scheme. The tests put a recorder in place of the real operation.

#include <functional>

class QWidget;

namespace ravelmark {

inline constexpr int SW_SHOWNORMAL = 1;

// The arguments of one request, in the order the program passes them.
using ShellExecuteOperation =
    std::function<void(QWidget* owner, const char* operation, const char* file,
                       const char* parameters, const char* directory, int showCommand)>;

// Hands file to the operation in place, which is OpenWithDesktop unless a test replaced it.
// Returns nothing and reports nothing: the outcome of the request is not the program's concern.
void ShellExecuteA(QWidget* owner, const char* operation, const char* file, const char* parameters,
                   const char* directory, int showCommand);

// Puts operation in place of the real one and returns the one it replaces; an empty operation
// brings back the real one.
ShellExecuteOperation ReplaceShellExecute(ShellExecuteOperation operation);

// The real operation: starts xdg-open detached with the address as its one argument, through no
// shell and with nothing encoded. Nothing waits for it and its outcome is not read, so a missing
// xdg-open or a refused address changes nothing.
void OpenWithDesktop(const char* file);

} // namespace ravelmark
