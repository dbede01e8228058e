#pragma once

// The splitter bar between a left-aligned control and the rest of the window. Dragging it shows a
// hatched line where the control's new edge would be; releasing the button gives the control that
// width. The width is held between MinSize and what leaves the client control MinSize pixels; a
// width of MinSize or less snaps to 0, collapsing the control, and the bar can be dragged open
// again. Escape during the drag cancels it.

#include <QWidget>

namespace ravelmark {

class TAlignLayout;

class TSplitter final : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinSize = 30;

    // The splitter is aligned left in parent's alignment layout, right after the control it sizes.
    explicit TSplitter(QWidget* parent);

    [[nodiscard]] bool IsSizing() const { return control_ != nullptr; }
    // While sizing, the width the control gets on release.
    [[nodiscard]] int NewSize() const { return newSize_; }
    // The hatched line shown while sizing; a child of the splitter's parent.
    [[nodiscard]] QWidget* Line() const { return line_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartSizing(int x);
    void UpdateSize(int x);
    void StopSizing(bool apply);
    [[nodiscard]] TAlignLayout& Layout() const;

    QWidget* line_;              // owned by the parent, which keeps it above its other children
    QWidget* control_ = nullptr; // the control being sized; set only while sizing
    int downX_ = 0;
    int maxSize_ = 0;
    int newSize_ = 0;
};

} // namespace ravelmark
