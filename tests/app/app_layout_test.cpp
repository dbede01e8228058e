// The main window's layout: places and sizes of the controls at start and after resizing, the
// splitter's limits, the tab order, fonts, colours and pointers.

#include "AppWindowsTest.h"

#include "AlignLayout.h"
#include "Controls.h"
#include "Edit.h"
#include "FilterComboBox.h"
#include "Form.h"
#include "Splitter.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

class MainWindowLayoutTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ShowMainWindow();
    }

    static void ResizeClient(int width, int height) {
        Form1->resize(width, height);
        QCoreApplication::processEvents();
        ASSERT_EQ(Form1->size(), QSize(width, height));
    }

    // Presses the left button on the splitter, moves by dx and, unless told otherwise, releases.
    static void DragSplitter(int dx, bool release = true) {
        const QPoint down(2, 100);
        QTest::mousePress(Form1->Splitter1, Qt::LeftButton, {}, down);
        QTest::mouseMove(Form1->Splitter1, down + QPoint(dx, 0));
        if (release)
            QTest::mouseRelease(Form1->Splitter1, Qt::LeftButton, {}, down + QPoint(dx, 0));
    }
};

TEST_F(MainWindowLayoutTest, WindowOpensAtItsDesignedPlaceWithItsClientSize) {
    EXPECT_EQ(Form1->pos(), QPoint(226, 111));
    EXPECT_EQ(Form1->size(), QSize(680, 526));
    EXPECT_EQ(Form1->windowTitle(), "Ravelmark");
    EXPECT_FALSE(Form1->windowIcon().isNull());
    EXPECT_TRUE(Form2->isHidden());
    EXPECT_TRUE(Form3->isHidden());
}

// Where a window that would not lie wholly on its screen's free area is moved: the least distance
// inside; one larger than the area begins at its near edges, so that its title bar and left edge
// stay on the screen (its far side runs off, never its top).
TEST(PlaceInsideTest, AWindowIsMovedTheLeastDistanceInsideAndNeverByItsTitleBarOff) {
    const QRect screen(0, 0, 1280, 1024);
    const QRect second(1280, 24, 800, 600); // a screen right of the first, below a panel
    const struct {
        const char* name;
        QRect area;
        QRect frame;
        QPoint placed;
    } cases[] = {
        {"fits", screen, {226, 111, 680, 526}, {226, 111}},
        {"past the right and bottom edges", screen, {900, 800, 680, 526}, {600, 498}},
        {"past the left and top edges", screen, {-40, -10, 680, 526}, {0, 0}},
        {"taller than the area", screen, {100, 300, 680, 1400}, {100, 0}},
        {"wider and taller than the area", screen, {-50, -60, 1600, 1200}, {0, 0}},
        {"larger than the area, its place past the far edges",
         second,
         {1900, 500, 1000, 900},
         {1280, 24}},
        {"on the second screen, past its bottom", second, {1400, 500, 300, 200}, {1400, 424}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceInside(c.area, c.frame), c.placed) << c.name;
}

// Each control's rectangle in its parent at the designed size, in a larger window and in one
// asked to be narrower than the controls of the top strip, which the window's smallest size
// (635 x 174) keeps side by side: the right-hand pair ends up right of the filter list.
TEST_F(MainWindowLayoutTest, ControlsKeepTheirEdgesWhenTheWindowIsResized) {
    struct Case {
        const char* name;
        QRect at680x526;
        QRect at900x700;
        QRect atSmallest;
    };
    const Case cases[] = {
        {"Panel1", {0, 0, 680, 29}, {0, 0, 900, 29}, {0, 0, 635, 29}},
        {"SpeedButton2", {9, 4, 71, 22}, {9, 4, 71, 22}, {9, 4, 71, 22}},
        {"mask1", {161, 4, 26, 21}, {161, 4, 26, 21}, {161, 4, 26, 21}},
        {"filter1", {227, 4, 268, 21}, {227, 4, 268, 21}, {227, 4, 268, 21}},
        {"Panel3", {540, 1, 37, 27}, {760, 1, 37, 27}, {495, 1, 37, 27}},
        {"SpeedButton1", {10, 3, 23, 22}, {10, 3, 23, 22}, {10, 3, 23, 22}},
        {"Image3", {577, 1, 102, 27}, {797, 1, 102, 27}, {532, 1, 102, 27}},
        {"tv1", {0, 29, 173, 472}, {0, 29, 173, 646}, {0, 29, 173, 120}},
        {"Splitter1", {173, 29, 4, 472}, {173, 29, 4, 646}, {173, 29, 4, 120}},
        {"tv2", {177, 29, 503, 472}, {177, 29, 723, 646}, {177, 29, 458, 120}},
        {"Panel2", {0, 501, 680, 25}, {0, 675, 900, 25}, {0, 149, 635, 25}},
        {"Image1", {0, 0, 24, 25}, {0, 0, 24, 25}, {0, 0, 24, 25}},
        {"Image2", {25, 1, 82, 25}, {25, 1, 82, 25}, {25, 1, 82, 25}},
        {"mailme", {109, 2, 185, 22}, {109, 2, 185, 22}, {109, 2, 185, 22}},
    };
    struct Size {
        QSize client;
        QRect Case::*expected;
    };
    const Size sizes[] = {{{680, 526}, &Case::at680x526},
                          {{900, 700}, &Case::at900x700},
                          {{635, 174}, &Case::atSmallest},
                          {{680, 526}, &Case::at680x526}};
    for (const Size& size : sizes) {
        ResizeClient(size.client.width(), size.client.height());
        if (size.expected == &Case::atSmallest) {
            // Asked for less, the window keeps its smallest size.
            Form1->resize(150, 100);
            QCoreApplication::processEvents();
            EXPECT_EQ(Form1->size(), size.client);
        }
        for (const Case& c : cases)
            EXPECT_EQ(ControlOf(Form1, c.name)->geometry(), c.*size.expected)
                << c.name << " in a window of " << size.client.width() << "x"
                << size.client.height();
        // The caption box stays put and holds its whole caption.
        EXPECT_EQ(Form1->StaticText1->pos(), QPoint(99, 9));
    }
}

// "Max Depth:" in the program's face, in a box sized to it that ends clear of the depth box.
TEST_F(MainWindowLayoutTest, StaticTextSizesItselfToItsCaptionClearOfTheDepthBox) {
    const QLabel* caption = Form1->StaticText1;
    const QFontMetrics metrics(caption->font());
    EXPECT_EQ(caption->text(), "Max Depth:");
    EXPECT_EQ(QFontInfo(caption->font()).family().toStdString(), kSansSerifFace);
    EXPECT_EQ(caption->pos(), QPoint(99, 9));
    EXPECT_GE(caption->contentsRect().width(), metrics.horizontalAdvance("Max Depth:"));
    EXPECT_GE(caption->contentsRect().height(), metrics.height());
    EXPECT_LE(caption->geometry().right(), Form1->mask1->x() - 1)
        << "the caption ends left of the depth box at " << Form1->mask1->x();
}

// Dragging by dx from the designed width in a window of the given client width.
TEST_F(MainWindowLayoutTest, SplitterHoldsTheFolderTreeBetweenItsLimits) {
    struct Case {
        int clientWidth;
        int dx;
        int expectedWidth;
    };
    const Case cases[] = {
        {680, 100, 273},  // freely
        {680, -142, 31},  // just above the minimum
        {680, -143, 0},   // exactly the minimum snaps shut
        {680, -150, 0},   // below it as well
        {680, -1000, 0},  // far left
        {680, 473, 646},  // the largest: 680 - 30 - 4
        {680, 1000, 646}, // far right is held there
        {900, 1000, 866}, // the limit follows the window: 900 - 30 - 4
    };
    for (const Case& c : cases) {
        ResizeClient(c.clientWidth, 526);
        Form1->tv1->resize(173, Form1->tv1->height());
        AlignLayoutOf(Form1).Realign();
        DragSplitter(c.dx);
        EXPECT_EQ(Form1->tv1->width(), c.expectedWidth) << "dx " << c.dx;
        EXPECT_EQ(Form1->Splitter1->x(), c.expectedWidth) << "dx " << c.dx;
        EXPECT_EQ(Form1->tv2->x(), c.expectedWidth + 4) << "dx " << c.dx;
        EXPECT_EQ(Form1->tv2->width(), c.clientWidth - c.expectedWidth - 4) << "dx " << c.dx;
        EXPECT_FALSE(Form1->Splitter1->Line()->isVisible());
    }
}

TEST_F(MainWindowLayoutTest, CollapsedFolderTreeCanBeDraggedOpenAgain) {
    DragSplitter(-1000);
    ASSERT_EQ(Form1->tv1->width(), 0);
    ASSERT_EQ(Form1->Splitter1->x(), 0);
    DragSplitter(20); // not past the minimum: stays shut
    EXPECT_EQ(Form1->tv1->width(), 0);
    DragSplitter(120);
    EXPECT_EQ(Form1->tv1->width(), 120);
    EXPECT_EQ(Form1->Splitter1->geometry(), QRect(120, 29, 4, 472));
}

TEST_F(MainWindowLayoutTest, HatchedLineShowsTheNewEdgeWhileDragging) {
    DragSplitter(60, false);
    ASSERT_TRUE(Form1->Splitter1->IsSizing());
    QWidget* line = Form1->Splitter1->Line();
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->geometry(), QRect(233, 29, 4, 472));
    // Nothing moves before the release.
    EXPECT_EQ(Form1->tv1->width(), 173);
    QTest::mouseMove(Form1->Splitter1, QPoint(2 - 160, 100));
    EXPECT_EQ(line->x(), 0) << "snapped shut, the line stands at the left edge";
    QTest::mouseRelease(Form1->Splitter1, Qt::LeftButton, {}, QPoint(2 - 160, 100));
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(Form1->tv1->width(), 0);
}

TEST_F(MainWindowLayoutTest, EscapeCancelsTheDrag) {
    DragSplitter(80, false);
    ASSERT_TRUE(Form1->Splitter1->IsSizing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Form1->Splitter1->IsSizing());
    EXPECT_FALSE(Form1->Splitter1->Line()->isVisible());
    QTest::mouseRelease(Form1->Splitter1, Qt::LeftButton, {}, QPoint(82, 100));
    EXPECT_EQ(Form1->tv1->width(), 173);
    EXPECT_EQ(Form1->tv2->geometry(), QRect(177, 29, 503, 472));
}

TEST_F(MainWindowLayoutTest, TabCyclesThroughTheFourInputControls) {
    ASSERT_EQ(QApplication::focusWidget(), Form1->tv1);
    const std::vector<QWidget*> forward{Form1->tv2, Form1->mask1, Form1->filter1, Form1->tv1,
                                        Form1->tv2};
    for (QWidget* expected : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    const std::vector<QWidget*> backward{Form1->tv1, Form1->filter1, Form1->mask1, Form1->tv2,
                                         Form1->tv1};
    for (QWidget* expected : backward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
}

TEST_F(MainWindowLayoutTest, ClicksOnButtonsPicturesAndPanelsLeaveTheFocusWhereItIs) {
    ShellRecorder opened; // the pictures and the credit link would otherwise start xdg-open
    Form1->mask1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Form1->mask1);
    for (const char* name : {"StaticText1", "Image1", "Image2", "Image3", "mailme", "Panel1",
                             "Panel2", "Panel3", "Splitter1"}) {
        QTest::mouseClick(ControlOf(Form1, name), Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), Form1->mask1) << name;
    }
    // "Save list" opens the save dialog when clicked; it is the same kind of button as the
    // credit link, which never takes the focus.
    EXPECT_EQ(Form1->SpeedButton2->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindowLayoutTest, CaptionsFontsColoursAndPointersAreAsDesigned) {
    struct Case {
        const char* name;
        const char* caption;
        int pixelSize;
        bool bold;
        bool underline;
    };
    const Case texts[] = {
        {"SpeedButton2", "Save list", 11, false, true},
        {"SpeedButton1", "?", 11, true, false},
        {"mailme", "\u00a9 2004 Ilse Varden", 13, false, true},
    };
    for (const Case& c : texts) {
        auto* button = ControlOf<QToolButton>(Form1, c.name);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(button->font().pixelSize(), c.pixelSize) << c.name;
        EXPECT_EQ(QFontInfo(button->font()).family().toStdString(), kSansSerifFace) << c.name;
        EXPECT_EQ(button->font().bold(), c.bold) << c.name;
        EXPECT_EQ(button->font().underline(), c.underline) << c.name;
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(0, 0, 255)) << c.name;
        EXPECT_TRUE(button->autoRaise()) << c.name;
    }
    EXPECT_EQ(Form1->font().pixelSize(), 11);
    EXPECT_EQ(QFontInfo(Form1->font()).family().toStdString(), kSansSerifFace);
    EXPECT_EQ(Form1->StaticText1->font().pixelSize(), 11);
    EXPECT_EQ(Form1->mask1->text(), "3");
    EXPECT_EQ(Form1->mask1->palette().color(QPalette::Base), clScrollBar());
    EXPECT_EQ(Form1->filter1->palette().color(QPalette::Button), clScrollBar());
    EXPECT_FALSE(Form1->filter1->isEditable());

    const std::pair<const char*, Qt::CursorShape> pointers[] = {
        {"SpeedButton2", Qt::PointingHandCursor},
        {"SpeedButton1", Qt::PointingHandCursor},
        {"Image3", Qt::PointingHandCursor},
        {"Image1", Qt::PointingHandCursor},
        {"Image2", Qt::PointingHandCursor},
        {"Panel2", Qt::PointingHandCursor},
        {"mailme", Qt::PointingHandCursor},
        {"Splitter1", Qt::SplitHCursor},
        {"tv1", Qt::ArrowCursor},
        {"Panel1", Qt::ArrowCursor},
    };
    for (const auto& [name, shape] : pointers)
        EXPECT_EQ(ControlOf(Form1, name)->cursor().shape(), shape) << name;
    // The second picture shows the strip's hand, having none of its own.
    EXPECT_FALSE(Form1->Image2->testAttribute(Qt::WA_SetCursor));
}

} // namespace
