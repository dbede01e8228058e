#include "Guard.h"

#include "Exceptions.h"
#include "MessageBoxes.h"

#include <exception>

namespace ravelmark {

QString WithFullStop(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void Guard(const std::function<void()>& body) noexcept {
    QString message;
    try {
        body();
        return;
    } catch (const Exception& e) {
        // The program's messages are byte strings (a file name keeps its bytes); they are shown
        // the way Qt shows file names.
        message = QString::fromLocal8Bit(e.Message());
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown exception");
    }
    // The box is shown outside the catch blocks: it runs a nested event loop, and the exception
    // object need not stay alive for it.
    try {
        ShowErrorBox(WithFullStop(message));
    } catch (...) {
        // Nothing is left to report to when the error box itself fails (out of memory).
    }
}

} // namespace ravelmark
