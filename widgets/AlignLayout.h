#pragma once

// Edge alignment of child controls, the way the windows were designed: each aligned control keeps
// its own height (top and bottom strips) or width (left and right bars) and takes the whole extent
// of what is left the other way; the client control takes whatever remains. Controls that are not
// aligned are not in the layout and keep their places.

#include <QLayout>

#include <memory>
#include <vector>

namespace ravelmark {

enum class TAlign { alTop, alBottom, alLeft, alRight, alClient };

class TAlignLayout final : public QLayout {
    Q_OBJECT
public:
    explicit TAlignLayout(QWidget* parent);
    ~TAlignLayout() override;
    Q_DISABLE_COPY_MOVE(TAlignLayout)

    // Aligns control, a child of the layout's widget. Controls of one alignment are placed in the
    // order they were added, from the edge inwards.
    void Add(QWidget* control, TAlign side);

    // The visible control aligned like control and placed just before it, nearer the edge
    // (the control a splitter resizes); nullptr when there is none.
    [[nodiscard]] QWidget* NeighbourTowardsEdge(const QWidget* control) const;

    // The summed widths of the visible left and right aligned controls.
    [[nodiscard]] int SideBarsWidth() const;

    // Places the aligned controls again now, after a control's own width or height changed.
    void Realign();

    // QLayout
    void addItem(QLayoutItem* item) override;
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] int count() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        std::unique_ptr<QLayoutItem> item;
        TAlign side;
    };
    std::vector<Entry> entries_;
};

// The alignment layout of parent, made on first use.
[[nodiscard]] TAlignLayout& AlignLayoutOf(QWidget* parent);

// Aligns control within its parent.
void SetAlign(QWidget* control, TAlign side);

} // namespace ravelmark
