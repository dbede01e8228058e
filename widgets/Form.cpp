#include "Form.h"

#include "Accessibility.h"
#include "Controls.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace ravelmark {

QPoint ScreenCentre(const QRect& screen, const QSize& outer) {
    // Integer division truncates toward zero, as the placement rule asks, before 0 is the floor.
    const int left = std::max(0, (screen.width() - outer.width()) / 2);
    const int top = std::max(0, (screen.height() - outer.height()) / 2);
    return screen.topLeft() + QPoint(left, top);
}

QPoint PlaceInside(const QRect& area, const QRect& frame) {
    const auto inside = [](int at, int length, int first, int room) {
        // The far edge first, so that a window larger than the area ends at its near edge.
        at = std::min(at, first + room - length);
        return std::max(at, first);
    };
    return {inside(frame.left(), frame.width(), area.left(), area.width()),
            inside(frame.top(), frame.height(), area.top(), area.height())};
}

QIcon ProgramIcon() {
    // The designed 16x16 icon, and larger drawings of it that a title bar or a task switcher picks
    // on a screen scaled by 2 or more, where the 16-pixel one would be blown up and blurred.
    QIcon icon(QStringLiteral(":/icon.png"));
    for (const int size : {32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/ravelmark-%1.png").arg(size), QSize(size, size));
    return icon;
}

TForm::TForm(QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags | Qt::Window) {
    InstallAccessibleRoles();
    setFont(SansSerif(11));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, clBtnFace());
    setPalette(palette);
    setAutoFillBackground(true);
}

void TForm::Show() {
    if (isHidden()) {
        if (!shownBefore_)
            PlaceOnScreen();
        shownBefore_ = true;
        show();
    }
    raise();
    activateWindow();
}

void TForm::PlaceOnScreen() {
    const QMargins frame = ExpectedFrame();
    const QSize outer = size().grownBy(frame);
    if (position_ == TPosition::poScreenCenter) {
        if (const QScreen* screen = this->screen())
            move(ScreenCentre(screen->geometry(), outer));
        return;
    }
    // The designed place, unless it leaves part of the window off the screen that holds the
    // window's middle (on a screen scaled by 2 a 1600 x 1200 screen is 800 x 600 in the units
    // the places are given in). The window is moved, never made smaller.
    const QRect placed(pos(), outer);
    const QScreen* screen = QGuiApplication::screenAt(placed.center());
    if (screen == nullptr)
        screen = this->screen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    if (!area.contains(placed))
        move(PlaceInside(area, placed));
}

QMargins TForm::ExpectedFrame() const {
    // The window manager frames a window only once it is shown, and only then does Qt know the
    // frame. Until then the frame of the owner, which is on the screen already, stands in for it.
    if (const QWindow* own = windowHandle(); own != nullptr && !own->frameMargins().isNull())
        return own->frameMargins();
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner != nullptr && owner->isVisible() && owner->windowHandle() != nullptr)
        return owner->windowHandle()->frameMargins();
    return {};
}

void TForm::Close() {
    close();
}

} // namespace ravelmark
