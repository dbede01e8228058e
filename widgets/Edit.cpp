#include "Edit.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace ravelmark {

TEdit::TEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

void TEdit::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown) {
        // Enter on the main keyboard and on the keypad are one key for the handler.
        int key =
            event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ? 13 : event->key();
        OnKeyDown(key, event->modifiers());
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Only a move to another control of the window counts as leaving the box; the window
    // losing the activation, or a popup menu of the box, does not.
    if (OnExit && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason)
        OnExit();
}

} // namespace ravelmark
