// The message box, the default exception handler's box and the guard through which Qt enters
// program code.

#include "AppWindowsTest.h"

#include "Exceptions.h"
#include "Guard.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <stdexcept>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// The handler's full-stop rule, for every kind of ending, seen in the box an exception raises.
TEST(GuardTest, ErrorBoxAddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
    struct Case {
        const char* message;
        const char* shown;
    };
    // The last character is compared with the full stop (0x2E). A slash (0x2F), digits, the colon
    // and letters sort after it and get one added; a blank, quote, bracket, comma or dash (0x2D)
    // sorts before it and does not. An empty message stays empty.
    const Case cases[] = {
        {"", ""},
        {"Cannot create file /tmp/x", "Cannot create file /tmp/x."},
        {"Disk full.", "Disk full."},
        {"Stop!", "Stop!"},
        {"(in brackets)", "(in brackets)"},
        {"ends in a blank ", "ends in a blank "},
        {"ends in a comma,", "ends in a comma,"},
        {"ends in a dash-", "ends in a dash-"},
        {"ends in a quote\"", "ends in a quote\""},
        {"ends in a slash/", "ends in a slash/."},
        {"ends in a digit 7", "ends in a digit 7."},
        {"ends in a colon:", "ends in a colon:."},
        {"ends in a letter \xc3\xa9", "ends in a letter \xc3\xa9."},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so the count of one below covers this message alone.
        BoxRecorder recorder;
        Guard([&] { throw EConvertError(c.message); });
        ASSERT_EQ(recorder.boxes.size(), 1u) << c.message;
        EXPECT_EQ(recorder.boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(recorder.boxes[0].caption, "Ravelmark");
        EXPECT_EQ(recorder.boxes[0].text, QString::fromUtf8(c.shown)) << c.message;
    }
}

TEST(GuardTest, CatchesEveryKindOfExceptionAndLetsNothingThrough) {
    // One recorder spans all four calls. The last one throws nothing, so three boxes are expected,
    // in the order of the throws.
    BoxRecorder recorder;
    bool ranOn = false;
    EXPECT_NO_THROW(Guard([] { throw EFCreateError("Cannot create file /nowhere/list.txt"); }));
    EXPECT_NO_THROW(Guard([] { throw std::runtime_error("out of range"); }));
    // An int carries no message text, so only the kind of its box is checked below.
    EXPECT_NO_THROW(Guard([] { throw 42; }));
    Guard([&] { ranOn = true; });
    EXPECT_TRUE(ranOn);
    ASSERT_EQ(recorder.boxes.size(), 3u);
    EXPECT_EQ(recorder.boxes[0].text, "Cannot create file /nowhere/list.txt.");
    EXPECT_EQ(recorder.boxes[1].text, "out of range.");
    EXPECT_EQ(recorder.boxes[1].kind, BoxKind::Error);
    EXPECT_EQ(recorder.boxes[2].kind, BoxKind::Error);
}

// Checks what is handed to the recorder; the missing icon itself is checked on a real box in the
// next test.
TEST(MessageBoxTest, ShowMessageUsesTheTitleAndNoIcon) {
    BoxRecorder recorder;
    ShowMessage(QStringLiteral("/tmp/list.txt saved."));
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].kind, BoxKind::Message);
    EXPECT_EQ(recorder.boxes[0].caption, "Ravelmark");
    EXPECT_EQ(recorder.boxes[0].text, "/tmp/list.txt saved.");
}

TEST(MessageBoxTest, RealBoxesHaveOneOkThatIsDefaultAndEscape) {
    struct Case {
        BoxKind kind;
        const char* caption;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {BoxKind::Message, "Ravelmark", QMessageBox::NoIcon},
        {BoxKind::Error, "Ravelmark", QMessageBox::Critical},
        {BoxKind::ApplicationError, "Application Error", QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        // The box is built but never shown, so its properties can be read without running a modal
        // loop.
        const auto box = MakeBox({c.kind, QString::fromLatin1(c.caption), QStringLiteral("Text")});
        EXPECT_EQ(box->windowTitle(), c.caption);
        EXPECT_EQ(box->icon(), c.icon);
        const QList<QAbstractButton*> buttons = box->buttons();
        ASSERT_EQ(buttons.size(), 1);
        // The ampersand that marks a keyboard shortcut may be part of the button text, so it is
        // dropped before comparing.
        EXPECT_EQ(buttons[0]->text().remove(u'&'), "OK");
        EXPECT_EQ(box->defaultButton(), buttons[0]);
        EXPECT_EQ(box->escapeButton(), buttons[0]);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(box->findChild<QDialogButtonBox*>()->centerButtons());
    }
}

TEST(MessageBoxTest, TextWrapsWithinHalfTheScreenAndTheBoxIsCentred) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // About 540 characters with blanks to break at, against 450 below without a single blank, so
    // wrapping has to work inside a word too.
    const QString sentence =
        QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(12);
    const QString longWord = QStringLiteral("/very/long/path").repeated(30);
    for (const QString& text : {sentence, longWord}) {
        const auto box = MakeBox({BoxKind::Message, QStringLiteral("Ravelmark"), text});
        box->show();
        // The label's size and the box's position are measured only once the window is on the
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        // The object name Qt itself gives to the text label inside a QMessageBox.
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->width(), screen.width() / 2);
        EXPECT_GT(label->height(), label->fontMetrics().height()) << "the text is on several lines";
        // The frame is included in the measurement. Centres of integer rectangles are rounded,
        // hence the tolerance of one pixel either way.
        const QPoint offCentre = box->frameGeometry().center() - screen.center();
        EXPECT_LE(std::abs(offCentre.x()), 1);
        EXPECT_LE(std::abs(offCentre.y()), 1);
        box->hide();
    }
}

// The real modal box returns when Enter or Escape closes it.
TEST(MessageBoxTest, EnterAndEscapeCloseTheModalBox) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        bool sawBox = false;
        // Queued before ShowMessage, which blocks until the box closes: the timer fires inside the
        // box's own event loop and presses the key there. The captured locals are still alive
        // then.
        QTimer::singleShot(0, qApp, [&] {
            QWidget* box = QApplication::activeModalWidget();
            sawBox = qobject_cast<QMessageBox*>(box) != nullptr;
            if (box != nullptr)
                QTest::keyClick(box, key);
        });
        ShowMessage(QStringLiteral("Closed by a key"));
        // Shows that the key went to a real message box, and that ShowMessage did not simply
        // return without opening one.
        EXPECT_TRUE(sawBox) << key;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

} // namespace
