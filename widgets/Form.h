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

// Where a window of outer rectangle frame (frame included) stands so that it lies wholly inside
// the screen area: where it is when it fits there, else moved the least way in; a window larger
// than the area keeps its size and has its top left corner at the area's.
[[nodiscard]] QPoint PlaceInside(const QRect& area, const QRect& frame);

class TForm : public QWidget {
    Q_OBJECT
public:
    // owner: the window this one belongs to (it stays above it), or nullptr for the main window.
    explicit TForm(QWidget* owner = nullptr, Qt::WindowFlags flags = {});

    // Makes the window visible (centred at its first showing when its position says so, and
    // moved onto the screen that holds it where its place would leave part of it off that
    // screen), then raises and activates it, also when it was visible already.
    void Show();
    // Closes the window; a window that is not the main window is hidden and keeps everything.
    void Close();

protected:
    void SetPosition(TPosition position) { position_ = position; }

private:
    // Places the window for its first showing: centred, or at its place moved onto its screen.
    void PlaceOnScreen();
    // The frame the window manager puts around this window: outer size less client size.
    [[nodiscard]] QMargins ExpectedFrame() const;

    TPosition position_ = TPosition::poDesigned;
    bool shownBefore_ = false;
};

// The program icon: 16 x 16 pixels in 16 colours, from the program's resources, with larger
// drawings for scaled screens.
[[nodiscard]] QIcon ProgramIcon();

} // namespace ravelmark
