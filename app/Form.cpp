#include "Form.h"

#include "Controls.h"

#include <QIcon>
#include <QScreen>

#include <algorithm>

namespace ravelmark {

QPoint ScreenCentre(const QRect& screen, const QSize& outer) {
    // Integer division truncates toward zero, as the placement rule asks, before 0 is the floor.
    const int left = std::max(0, (screen.width() - outer.width()) / 2);
    const int top = std::max(0, (screen.height() - outer.height()) / 2);
    return screen.topLeft() + QPoint(left, top);
}

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/icon.png"));
}

TForm::TForm(QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags | Qt::Window) {
    setFont(SansSerif(11));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, clBtnFace());
    setPalette(palette);
    setAutoFillBackground(true);
}

void TForm::Show() {
    if (isHidden()) {
        if (position_ == TPosition::poScreenCenter && !shownBefore_) {
            // Before the first showing the window manager has not framed the window yet, so the
            // outer size is the one Qt knows, which is the client size on a frameless display.
            const QScreen* screen = this->screen();
            if (screen != nullptr)
                move(ScreenCentre(screen->geometry(), frameGeometry().size()));
        }
        shownBefore_ = true;
        show();
    }
    raise();
    activateWindow();
}

void TForm::Close() {
    close();
}

} // namespace ravelmark
