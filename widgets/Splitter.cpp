/*
 * Turns a mouse drag on the bar into a new width for the neighbouring control. A left press picks
 * the control and its limit and shows the line, moves only shift that line, and the release
 * resizes the control and realigns the layout. A non-null control_ marks a drag in progress, and
 * the handlers check it before they touch the control.
 */
#include "Splitter.h"

#include "AlignLayout.h"
#include "Guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ravelmark {

namespace {

// The line drawn over the window while the splitter is dragged: the splitter's own width, hatched.
class SplitLine final : public QWidget {
public:
    explicit SplitLine(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
    }
};

} // namespace

TSplitter::TSplitter(QWidget* parent) : QWidget(parent), line_(new SplitLine(parent)) {
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
}

TAlignLayout& TSplitter::Layout() const {
    return AlignLayoutOf(parentWidget());
}

void TSplitter::StartSizing(int x) {
    control_ = Layout().NeighbourTowardsEdge(this);
    // With no neighbour control_ stays null, so the moves and release that follow do nothing.
    if (control_ == nullptr)
        return;
    downX_ = x;
    // The client control keeps MinSize: everything the side bars do not take, less MinSize, is
    // what the sized control may grow into.
    maxSize_ = parentWidget()->contentsRect().width() - MinSize - Layout().SideBarsWidth() +
               control_->width();
    newSize_ = control_->width();
    line_->setGeometry(control_->x() + newSize_, y(), width(), height());
    line_->raise();
    line_->show();
    // Escape reaches whichever control has the focus; the splitter itself never takes it.
    qApp->installEventFilter(this);
}

void TSplitter::UpdateSize(int x) {
    // The bar stays put during the drag, so x - downX_ is the whole distance since the press:
    // width 200, pressed at 2, now at -148 gives 50.
    const int wanted = control_->width() + x - downX_;
    int size = wanted;
    if (wanted < MinSize)
        size = MinSize;
    else if (wanted > maxSize_)
        size = maxSize_;
    // Equality counts, as the clamp above has already raised smaller widths to MinSize: 20 becomes
    // 30, then 0, while 31 stays.
    if (size <= MinSize)
        size = 0;
    newSize_ = size;
    line_->move(control_->x() + newSize_, y());
}

void TSplitter::StopSizing(bool apply) {
    qApp->removeEventFilter(this);
    line_->hide();
    // Cleared before the resize and realign, so IsSizing() is already false for any event they
    // cause.
    QWidget* control = std::exchange(control_, nullptr);
    if (apply && newSize_ != control->width()) {
        control->resize(newSize_, control->height());
        Layout().Realign();
    }
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
    Guard([&] {
        if (event->button() == Qt::LeftButton && !IsSizing())
            StartSizing(event->position().toPoint().x());
    });
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
    Guard([&] {
        if (IsSizing())
            UpdateSize(event->position().toPoint().x());
    });
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
    Guard([&] {
        if (event->button() == Qt::LeftButton && IsSizing()) {
            // The release position counts even if no move event reported it.
            UpdateSize(event->position().toPoint().x());
            StopSizing(true);
        }
    });
}

bool TSplitter::eventFilter(QObject* watched, QEvent* event) {
    if (IsSizing() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Ends the drag with the width untouched; the later button release then finds IsSizing()
        // false.
        Guard([this] { StopSizing(false); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ravelmark
