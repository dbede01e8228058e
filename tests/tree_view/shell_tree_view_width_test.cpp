// The width of a folder tree view's rows, offscreen: a row wider than the viewport widens the
// horizontal scroll range to take it whole into view and shows its whole name in a tooltip; the
// range follows only rows that came into view, and only those are ever measured.

#include "ViewRowsFixture.h"
#include "Tooltip.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// A delegate that counts how often a row is measured.
class CountingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++measured;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int measured = 0;
};

// 300 characters, in words.
std::string WideName(const std::string& start) {
    std::string name = start;
    while (name.size() < 300)
        name += " and a name that goes on";
    name.resize(300);
    return name;
}

class WidthTest : public RowsTest {
protected:
    std::string TooltipAt(QPoint at) const { return ravelmark::testing::TooltipAt(*view, at); }

    int RowY(const std::string& text) const {
        return view->visualRect(view->IndexOf(Node(text))).center().y();
    }
};

TEST_F(WidthTest, AWideRowWidensTheRangeToItsEndAndShowsItsWholeNameInATooltip) {
    const std::string wide = WideName("A <b>report"); // markup in a name stays text
    const auto folder = ns.AddFolder(FakeNamespace::kDesktop, "wide");
    ns.AddFile(folder, wide);
    ns.AddFile(folder, "short.txt");
    view->SetRoot("/desktop/wide");
    QCoreApplication::processEvents();
    ASSERT_EQ(Rows(), (QStringList{"wide", QString::fromStdString(wide), "short.txt"}));

    const QScrollBar* bar = view->horizontalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    const QRect row = view->visualRect(view->IndexOf(Node(wide)));
    const int textEnd =
        row.left() + view->fontMetrics().horizontalAdvance(QString::fromStdString(wide));
    EXPECT_GE(bar->maximum() + view->viewport()->width(), textEnd);
    EXPECT_EQ(TooltipAt({30, RowY("short.txt")}), "");
    EXPECT_EQ(TooltipAt({30, RowY(wide)}), wide);
    EXPECT_EQ(TooltipAt({30, view->RowCount() * view->RowHeight() + 5}), ""); // below the rows
}

TEST_F(WidthTest, OnlyRowsThatCameIntoViewAreMeasuredAndWidenTheRange) {
    // 20 000 short names and one wide one that sorts last: the range grows once End shows it.
    auto* delegate = new CountingDelegate(view.get());
    view->setItemDelegate(delegate);
    const auto folder = ns.AddFolder(FakeNamespace::kDesktop, "many");
    for (int i = 0; i < 20000; ++i)
        ns.AddFile(folder, "f" + std::to_string(100000 + i));
    const std::string wide = WideName("zz");
    ns.AddFile(folder, wide);
    view->SetRoot("/desktop/many");
    QCoreApplication::processEvents();
    ASSERT_EQ(view->RowCount(), 20002);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);

    view->setFocus();
    view->setCurrentIndex(view->IndexOf(view->RowNode(0)));
    QTest::keyClick(view.get(), Qt::Key_End);
    QCoreApplication::processEvents();
    // The keyboard's selection aims at the middle of the row, here far right of the viewport.
    EXPECT_EQ(Current(), wide);
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
    // A few screenfuls of rows measured at most, never the 20 002.
    const int screenful = view->viewport()->height() / view->RowHeight() + 1;
    EXPECT_LT(delegate->measured, 10 * screenful) << delegate->measured;
}

} // namespace
