#pragma once

// An edit box with the two events the depth box handles: leaving the box for another control
// of the same window, and a key going down in it.

#include <QLineEdit>

#include <functional>

namespace ravelmark {

class TEdit final : public QLineEdit {
    Q_OBJECT
public:
    TEdit(const QString& text, QWidget* parent);
    Q_DISABLE_COPY_MOVE(TEdit)

    // Key: the key code (13 for Enter, on the main keyboard or the keypad); the box goes on with
    // the key afterwards. The owner routes both events through its guard.
    std::function<void(int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    std::function<void()> OnExit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace ravelmark
