#include "ShellExecute.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

namespace ravelmark {

namespace {

ShellExecuteOperation& Operation() {
    static ShellExecuteOperation operation;
    return operation;
}

} // namespace

void OpenWithDesktop(const char* file) {
    if (file == nullptr)
        return;
    // The address is handed on as one argument: xdg-open decides by its scheme. The owner window,
    // the default verb and the normal show state have no counterpart in xdg-open's call.
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromLocal8Bit(file)});
}

void ShellExecuteA(QWidget* owner, const char* operation, const char* file, const char* parameters,
                   const char* directory, int showCommand) {
    if (const ShellExecuteOperation& replaced = Operation())
        replaced(owner, operation, file, parameters, directory, showCommand);
    else
        OpenWithDesktop(file);
}

ShellExecuteOperation ReplaceShellExecute(ShellExecuteOperation operation) {
    return std::exchange(Operation(), std::move(operation));
}

} // namespace ravelmark
