// The help window: its fixed text, its controls, and how "?", "Close" and the close box show and
// hide it.

#include "AppWindowsTest.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// Each test starts with the main window showing and the help window still hidden, so a test that
// needs real geometry, focus or activation clicks "?" first. Both windows name their button
// SpeedButton1: the main window's opens the help, the help window's closes it.
class HelpWindowTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ShowMainWindow();
    }

    static void ClickHelpButton() { QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton); }
    static void ClickClose() { QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton); }
};

TEST_F(HelpWindowTest, TextIsTheTenLinesExactly) {
    struct Line {
        const char* text;
        int characters;
    };
    // The count guards the literal beside it: a trailing blank lost from both the program and this
    // table would still fail. The sixth line is 50 characters and two blanks, so 52.
    const Line lines[] = {
        {"Drag folders from the left and drop them into the window on ", 60},
        {"the right. Depth is the number of sub folders to view. Choose a ", 64},
        {"filter for specific file types. You can choose a built in file type ", 68},
        {"or choose \"Other...\" for a custom file type. Press the Save ", 60},
        {"button to save the list of folders and files to a text file. The file ", 70},
        {"you create can be opened in Word or any other word  ", 52},
        {"processing software for modification and printing.", 50},
        {"", 0},
        {"Note: If you drop a large folder such as \"my computer\" or a cd ", 63},
        {"- rom folder, expect to wait a while.", 37},
    };
    const QTextDocument* document = Form3->RichEdit1->document();
    // Stops here on a different count, because the loop below walks exactly ten blocks and would
    // not notice an eleventh.
    ASSERT_EQ(document->blockCount(), 10);
    QTextBlock block = document->begin();
    for (const Line& line : lines) {
        const QByteArray shown = block.text().toUtf8();
        EXPECT_EQ(shown, QByteArray(line.text));
        // This is the size in UTF-8 bytes, which equals the number of characters only while the
        // text is plain ASCII.
        EXPECT_EQ(shown.size(), line.characters) << line.text;
        block = block.next();
    }
}

TEST_F(HelpWindowTest, WindowAndControlsAreAsDesigned) {
    EXPECT_EQ(Form3->windowTitle(), "Ravelmark Help Screen");
    EXPECT_EQ(Form3->windowType(), Qt::Tool);
    EXPECT_FALSE(Form3->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(Form3->parentWidget(), Form1) << "owned by the main window";
    EXPECT_EQ(Form3->size(), QSize(525, 302));
    // Equal smallest and largest sizes are what fix the window's size; the three checks must
    // change together.
    EXPECT_EQ(Form3->minimumSize(), QSize(525, 302)) << "not resizable";
    EXPECT_EQ(Form3->maximumSize(), QSize(525, 302)) << "not resizable";
    EXPECT_FALSE(Form3->windowIcon().isNull());

    // The text box ends at 271 and the bottom row runs from 277 to 299, inside the window's 302;
    // the right-hand control ends at 339 + 185 = 524 of 525.
    const std::pair<const char*, QRect> places[] = {{"RichEdit1", {0, 0, 525, 271}},
                                                    {"SpeedButton1", {2, 277, 72, 22}},
                                                    {"mailme", {339, 277, 185, 22}}};
    for (const auto& [name, place] : places)
        EXPECT_EQ(ControlOf(Form3, name)->geometry(), place) << name;

    const QTextEdit* text = Form3->RichEdit1;
    EXPECT_TRUE(text->isReadOnly());
    // Wrapping at the box's width means that a line too wide shows up as a second row, not as a
    // horizontal scroll range.
    EXPECT_EQ(text->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Form3->SpeedButton1->text(), "Close");
    EXPECT_EQ(Form3->SpeedButton1->font().pixelSize(), 11);
    EXPECT_TRUE(Form3->SpeedButton1->font().bold());
    EXPECT_EQ(Form3->SpeedButton1->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    EXPECT_EQ(Form3->SpeedButton1->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(Form3->mailme->cursor().shape(), Qt::PointingHandCursor);
}

// Each stored line of text on one row, trailing blanks included, and all ten rows in sight of
// the box: the empty line and the "Note:" paragraph show without scrolling.
void ExpectWholeTextInSight(QTextEdit& text) {
    const QTextDocument* document = text.document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    (void)layout->documentSize(); // lays the text out in the box's font
    const QRectF viewport = text.viewport()->rect();
    const qreal margin = document->documentMargin();
    const QFontMetricsF metrics(text.font());
    // With nothing to scroll, both bars stand at 0 and document coordinates equal viewport
    // coordinates; the rectangle comparison below relies on that.
    EXPECT_EQ(text.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(text.horizontalScrollBar()->maximum(), 0);
    ASSERT_EQ(document->blockCount(), 10);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString();
        EXPECT_TRUE(viewport.contains(layout->blockBoundingRect(block)))
            << block.text().toStdString();
        // The row count alone would miss trailing blanks, which Qt lets hang past the edge without
        // wrapping. The advance includes them, and the document's margin is taken off on both
        // sides.
        EXPECT_LE(margin + metrics.horizontalAdvance(block.text()), viewport.width() - margin)
            << block.text().toStdString();
    }
}

// At the designed 19 pixels when the face fits, else at the largest pixel height that does: one
// pixel more would push a line out of the box or the last line below it.
void ExpectLargestFittingHeight(const QTextEdit& text) {
    const int height = text.font().pixelSize();
    EXPECT_LE(height, 19);
    // 19 is the upper limit, so at that height there is no larger size to try.
    if (height >= 19)
        return;
    QFont larger = text.font();
    larger.setPixelSize(height + 1);
    const QFontMetricsF metrics(larger);
    const qreal margin = text.document()->documentMargin();
    // The margin lies on all four sides, so it comes off twice in each direction.
    const QSizeF room = QSizeF(text.viewport()->size()) - QSizeF(2 * margin, 2 * margin);
    const bool tooWide = std::ranges::any_of(HelpLines(), [&](const QString& line) {
        return metrics.horizontalAdvance(line) > room.width();
    });
    // Either reason is enough: one line too wide, or all lines together too high. Ten lines at a
    // spacing of 27, for example, need 270 pixels.
    EXPECT_TRUE(tooWide || metrics.lineSpacing() * HelpLines().size() > room.height()) << height;
}

TEST_F(HelpWindowTest, WholeTextShowsWithoutScrollingInTheProgramsFace) {
    ClickHelpButton();
    // The fit is measured against the viewport, so the window has to be on screen before its size
    // is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form3));
    QTextEdit& text = *Form3->RichEdit1;
    // QFontInfo reports the face actually found, whereas the font's own family() would only repeat
    // the one asked for.
    EXPECT_EQ(QFontInfo(text.font()).family().toStdString(), kSansSerifFace);
    EXPECT_FALSE(text.font().bold());
    ExpectWholeTextInSight(text);
    ExpectLargestFittingHeight(text);
}

// Where the program's face is missing, the desktop's sans-serif (DejaVu Sans, about a fifth
// wider) takes its place at a smaller height, and the whole text still shows.
TEST_F(HelpWindowTest, WholeTextAlsoShowsInTheDesktopsFace) {
    ClickHelpButton();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form3));
    QTextEdit& text = *Form3->RichEdit1;
    for (const char* face : {kSansSerifFace, "DejaVu Sans"}) {
        SCOPED_TRACE(face);
        text.setFont(FitHelpText(text, QFont(QString::fromLatin1(face))));
        QCoreApplication::processEvents();
        // If the face is not installed, Qt substitutes another; the test stops here, since the
        // measurements would then describe the wrong face.
        ASSERT_EQ(QFontInfo(text.font()).family().toStdString(), face);
        ExpectWholeTextInSight(text);
        ExpectLargestFittingHeight(text);
    }
}

TEST_F(HelpWindowTest, TypingChangesNothingButTheTextCanBeSelected) {
    ClickHelpButton();
    const QString before = Form3->RichEdit1->toPlainText();
    Form3->RichEdit1->setFocus();
    QTest::keyClicks(Form3->RichEdit1, "typed");
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Return})
        QTest::keyClick(Form3->RichEdit1, key);
    // Selecting with Shift+End works only while the box accepts selection by keyboard, which is
    // separate from being read-only.
    QTest::keyClick(Form3->RichEdit1, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(Form3->RichEdit1->toPlainText(), before);
    EXPECT_TRUE(Form3->RichEdit1->textCursor().hasSelection());
    QTest::keyClick(Form3->RichEdit1, Qt::Key_A, Qt::ControlModifier);
    // Only the sizes are compared: selectedText() separates lines with U+2029 where toPlainText()
    // has a newline, one character for one.
    EXPECT_EQ(Form3->RichEdit1->textCursor().selectedText().size(), before.size());
}

// With no scroll bars, text that the face's width wraps below the box's bottom is still reached
// with the wheel and the keyboard. Where the installed face fits the whole text in the box, the
// box is made shorter, as a wider face would overflow it.
TEST_F(HelpWindowTest, WrappedTextBelowTheBoxCanBeScrolledTo) {
    ClickHelpButton();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form3));
    const QScrollBar* bar = Form3->RichEdit1->verticalScrollBar();
    // A maximum of 0 means that the whole text fits. A third of the designed height, 271 / 3 = 90,
    // leaves most rows below the edge.
    if (bar->maximum() == 0)
        Form3->RichEdit1->resize(Form3->RichEdit1->width(), Form3->RichEdit1->height() / 3);
    QApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0) << "the text reaches below the box";
    QWidget* viewport = Form3->RichEdit1->viewport();
    const QPoint middle = viewport->rect().center();
    // An angle of -120 is one notch of a usual wheel, turned towards the user, which scrolls down.
    QWheelEvent wheel(middle, viewport->mapToGlobal(middle), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(bar->value(), 0);
    Form3->RichEdit1->setFocus();
    // Back to the top, so that the scroll left by the wheel cannot satisfy the check on the key.
    Form3->RichEdit1->verticalScrollBar()->setValue(0);
    QTest::keyClick(Form3->RichEdit1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(viewport->rect().contains(Form3->RichEdit1->cursorRect()))
        << "the end of the last line is in sight";
}

TEST_F(HelpWindowTest, HelpButtonShowsOneWindowCentredAndBringsItToTheFront) {
    ClickHelpButton();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form3));
    const QRect screen = Form3->screen()->geometry();
    const QSize outer = Form3->frameGeometry().size();
    // The frame is centred, not the client area. The sum leaves out the screen's origin, so it
    // holds for a screen that begins at (0, 0).
    EXPECT_EQ(Form3->frameGeometry().topLeft(),
              QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));

    // The main window stays usable; a second "?" makes no second window and activates this one.
    Form1->activateWindow();
    // The main window must really be active before the second click, or the wait for the help
    // window would succeed without the click doing anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    ClickHelpButton();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form3));
    int helpWindows = 0;
    for (const QWidget* window : QApplication::topLevelWidgets())
        helpWindows += window->isVisible() && window->windowTitle() == "Ravelmark Help Screen";
    EXPECT_EQ(helpWindows, 1);
}

TEST_F(HelpWindowTest, CloseAndTheCloseBoxHideItAndItComesBackWhereItWasLeft) {
    ClickHelpButton();
    ASSERT_TRUE(Form3->isVisible());
    // A place away from the centre, so that centring again on a later "?" would be noticed.
    Form3->move(40, 50);
    const QString text = Form3->RichEdit1->toPlainText();

    ClickClose();
    EXPECT_TRUE(Form3->isHidden());
    EXPECT_TRUE(Form1->isVisible());
    ClickHelpButton();
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_EQ(Form3->pos(), QPoint(40, 50)) << "not centred again";

    // The title bar's close box sends the window a close request, as here.
    EXPECT_TRUE(Form3->close());
    // Closing must only hide the window: the same Form3 is shown again and read below, so it may
    // not be deleted on close.
    EXPECT_TRUE(Form3->isHidden());
    EXPECT_TRUE(Form1->isVisible());
    ClickHelpButton();
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_EQ(Form3->pos(), QPoint(40, 50));
    EXPECT_EQ(Form3->RichEdit1->toPlainText(), text);
}

TEST(ScreenCentreTest, HalvesTheRoomLeftTruncatingAndNeverBelowZero) {
    struct Case {
        QRect screen;
        QSize outer;
        QPoint expected;
    };
    // First case: (800 - 525) / 2 = 137 and (600 - 302) / 2 = 149, halves dropped. A window larger
    // than the screen gives 0 instead of a negative place, and a single spare pixel also gives 0.
    // The last screen begins at x = 1280, which is added to (1024 - 525) / 2 = 249.
    const Case cases[] = {
        {{0, 0, 800, 600}, {525, 302}, {137, 149}},
        {{0, 0, 1280, 1024}, {531, 329}, {374, 347}},
        {{0, 0, 400, 300}, {525, 302}, {0, 0}},
        {{0, 0, 526, 303}, {525, 302}, {0, 0}},
        {{1280, 0, 1024, 768}, {525, 302}, {1280 + 249, 233}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenCentre(c.screen, c.outer), c.expected)
            << c.screen.width() << "x" << c.screen.height();
}

} // namespace
