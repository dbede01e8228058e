#pragma once

// The program's default exception handler. Every entry from Qt into program code (a slot, an event
// override that runs program code) goes through Guard, so an exception ends the handling of that
// one event, is shown in the error box, and never unwinds through Qt's own frames.

#include <QObject>
#include <QString>

#include <functional>

namespace ravelmark {

// Runs body; an exception that escapes it is reported by the error box and goes no further.
void Guard(const std::function<void()>& body) noexcept;

// The text that the error box shows for an exception's message: "." is appended when the message
// is not empty and its last character's code is above that of "." (0x2E), so a message that ends in
// ".", "!", ")" or a blank is shown as it is.
[[nodiscard]] QString WithFullStop(const QString& message);

// Binds a control's signal to a window's handler of the form Handler(Sender). The handler runs
// inside Guard, with the control as Sender; the window is the connection's context, so the binding
// ends with the window. Handlers with more arguments write their own lambda around Guard.
template <typename Sender, typename Signal, typename Window>
void Bind(Sender* sender, Signal signal, Window* window, void (Window::*handler)(QObject*)) {
    QObject::connect(sender, signal, window,
                     [sender, window, handler] { Guard([&] { (window->*handler)(sender); }); });
}

} // namespace ravelmark
