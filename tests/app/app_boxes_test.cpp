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
#include <QTextLayout>
#include <QTimer>

#include <stdexcept>
#include <vector>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// The handler's full-stop rule, for every kind of ending, seen in the box an exception raises.
TEST(GuardTest, ErrorBoxAddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
    struct Case {
        const char* message;
        const char* shown;
    };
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
        BoxRecorder recorder;
        Guard([&] { throw EConvertError(c.message); });
        ASSERT_EQ(recorder.boxes.size(), 1u) << c.message;
        EXPECT_EQ(recorder.boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(recorder.boxes[0].caption, "Ravelmark");
        EXPECT_EQ(recorder.boxes[0].text, QString::fromUtf8(c.shown)) << c.message;
    }
}

TEST(GuardTest, CatchesEveryKindOfExceptionAndLetsNothingThrough) {
    BoxRecorder recorder;
    bool ranOn = false;
    EXPECT_NO_THROW(Guard([] { throw EFCreateError("Cannot create file /nowhere/list.txt"); }));
    EXPECT_NO_THROW(Guard([] { throw std::runtime_error("out of range"); }));
    EXPECT_NO_THROW(Guard([] { throw 42; }));
    Guard([&] { ranOn = true; });
    EXPECT_TRUE(ranOn);
    ASSERT_EQ(recorder.boxes.size(), 3u);
    EXPECT_EQ(recorder.boxes[0].text, "Cannot create file /nowhere/list.txt.");
    EXPECT_EQ(recorder.boxes[1].text, "out of range.");
    EXPECT_EQ(recorder.boxes[1].kind, BoxKind::Error);
    EXPECT_EQ(recorder.boxes[2].kind, BoxKind::Error);
}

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
        const auto box = MakeBox({c.kind, QString::fromLatin1(c.caption), QStringLiteral("Text")});
        EXPECT_EQ(box->windowTitle(), c.caption);
        EXPECT_EQ(box->icon(), c.icon);
        const QList<QAbstractButton*> buttons = box->buttons();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text().remove(u'&'), "OK");
        EXPECT_EQ(box->defaultButton(), buttons[0]);
        EXPECT_EQ(box->escapeButton(), buttons[0]);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(box->findChild<QDialogButtonBox*>()->centerButtons());
    }
}

// One row of a label's text as the label shows it, and the width its characters take.
struct Row {
    QString text;
    qreal width;
    qreal height;
};

// The rows in which label shows its text, laid out as QLabel lays out plain text: at its own line
// ends, and, when the label wraps, at word boundaries to the label's width; a word longer than
// that runs on past the edge.
std::vector<Row> ShownRows(const QLabel& label) {
    QString text = label.text();
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    std::vector<Row> rows;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        rows.push_back({text.mid(line.textStart(), line.textLength()), line.naturalTextWidth(),
                        line.height()});
    }
    layout.endLayout();
    return rows;
}

// Each kind of box, shown as the user sees it, with texts longer than half the screen: the box
// stays within half the screen's width, every row of the text fits in the box, nothing of the
// text is lost, and the box is centred with its frame. A word longer than a row (a file name of
// 255 characters) is broken inside; other text only at blanks.
TEST(MessageBoxTest, WholeTextShowsWrappedWithinHalfTheScreenAndTheBoxIsCentred) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString longName =
        QStringLiteral("/tmp/") + QString(255, u'n') + u'/' + QString(39, u'm');
    const QString shortFolders = QStringLiteral("/very/long/path").repeated(20);
    ASSERT_EQ(longName.size(), 300);
    ASSERT_EQ(shortFolders.size(), 300);
    struct Case {
        const char* name;
        BoxKind kind;
        QString text;
        bool breaksAtBlanksOnly;
    };
    const Case cases[] = {
        {"sentence", BoxKind::Message,
         QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(12), true},
        {"saved, long name", BoxKind::Message, longName + QStringLiteral(" saved."), false},
        {"saved, short folders", BoxKind::Message, shortFolders + QStringLiteral(" saved."), false},
        {"error", BoxKind::Error, QStringLiteral("Cannot create file ") + longName + u'.', false},
        {"application error", BoxKind::ApplicationError,
         QStringLiteral("Exception EFCreateError in module ravelmark at 0x00401a2b.\r\n"
                        "Cannot create file ") +
             longName + QStringLiteral(".\r\n"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box = MakeBox({c.kind, QStringLiteral("Ravelmark"), c.text});
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_LE(box->width(), screen.width() / 2);
        EXPECT_TRUE(box->rect().contains(label->geometry()));
        EXPECT_EQ(QString(label->text()).remove(u'\n'), QString(c.text).remove(u'\r').remove(u'\n'))
            << "nothing of the text is lost";

        const std::vector<Row> rows = ShownRows(*label);
        EXPECT_GT(rows.size(), 2u);
        qreal height = 0;
        for (const Row& row : rows) {
            EXPECT_LE(row.width, label->contentsRect().width()) << row.text.toStdString();
            height += row.height;
        }
        EXPECT_LE(height, label->contentsRect().height()) << "every row shows";
        if (c.breaksAtBlanksOnly) {
            for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
                QString row = rows[i].text;
                if (row.endsWith(QChar::LineSeparator))
                    row.chop(1);
                EXPECT_TRUE(row.endsWith(u' ')) << row.toStdString();
            }
        }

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
        QTimer::singleShot(0, qApp, [&] {
            QWidget* box = QApplication::activeModalWidget();
            sawBox = qobject_cast<QMessageBox*>(box) != nullptr;
            if (box != nullptr)
                QTest::keyClick(box, key);
        });
        ShowMessage(QStringLiteral("Closed by a key"));
        EXPECT_TRUE(sawBox) << key;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

} // namespace
