#include "Form.h"

#include "Accessibility.h"
#include "Controls.h"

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
        if (position_ == TPosition::poScreenCenter && !shownBefore_) {
            const QScreen* screen = this->screen();
            if (screen != nullptr)
                move(ScreenCentre(screen->geometry(), size().grownBy(ExpectedFrame())));
        }
        shownBefore_ = true;
        show();
    }
    raise();
    activateWindow();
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
