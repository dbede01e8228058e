#pragma once

// The two boxes through which the program speaks to the user, and the box of a failed start-up.
// All three go through one presenter; the tests put a recorder in its place so that no modal box
// waits for a click.

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;

namespace ravelmark {

enum class BoxKind {
    Message,          // ShowMessage: no icon
    Error,            // the default exception handler: the stop icon
    ApplicationError, // a failure outside the handling of an event: the stop icon
};

struct BoxRequest {
    BoxKind kind;
    QString caption;
    QString text;
};

using BoxPresenter = std::function<void(const BoxRequest&)>;

// Puts presenter in place of the real boxes and returns the one it replaces. An empty presenter
// brings back the real, modal boxes.
BoxPresenter ReplaceBoxPresenter(BoxPresenter presenter);

// The message box: caption the application title, no icon, one "OK" that is the default and the
// escape button, the text wrapped to at most half the screen's width, centred on the screen and
// modal to the whole program. Returns when the user has closed it.
void ShowMessage(const QString& text);

// The default exception handler's box: as the message box, with the stop icon.
void ShowErrorBox(const QString& text);

// The box of a failure outside the handling of an event: caption "Application Error", stop icon.
void ShowApplicationErrorBox(const QString& text);

// The real box for a request, set up but not shown.
[[nodiscard]] std::unique_ptr<QMessageBox> MakeBox(const BoxRequest& request);

} // namespace ravelmark
