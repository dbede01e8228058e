#pragma once

// A top-level window of the program: its face in the button colour, its font the design's
// 11-pixel sans-serif, and Show and Close as the windows use them.

#include <QIcon>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace ravelmark {

enum class TPosition {
    poDesigned,     // stays where it was placed
    poScreenCenter, // centred on the screen at its first showing
};

// Where a window of outer size (frame included) stands when centred on screen: each coordinate
// the integer half of the room left over, truncated, and 0 when the window is the larger.
[[nodiscard]] QPoint ScreenCentre(const QRect& screen, const QSize& outer);

class TForm : public QWidget {
    Q_OBJECT
public:
    // owner: the window this one belongs to (it stays above it), or nullptr for the main window.
    explicit TForm(QWidget* owner = nullptr, Qt::WindowFlags flags = {});

    // Makes the window visible (centred at its first showing when its position says so), then
    // raises and activates it, also when it was visible already.
    void Show();
    // Closes the window; a window that is not the main window is hidden and keeps everything.
    void Close();

protected:
    void SetPosition(TPosition position) { position_ = position; }

private:
    // The frame the window manager puts around this window: outer size less client size.
    [[nodiscard]] QMargins ExpectedFrame() const;

    TPosition position_ = TPosition::poDesigned;
    bool shownBefore_ = false;
};

// The program icon: 16 x 16 pixels in 16 colours, from the program's resources, with larger
// drawings for scaled screens.
[[nodiscard]] QIcon ProgramIcon();

} // namespace ravelmark
