// "Copy List" in the real main window on a real X server: the list pane's menu opened and its
// entry chosen with xdotool's clicks, then the clipboard read as another program reads it, by
// xclip asking the program for UTF8_STRING. With a name in the pane that is not UTF-8, the text
// must still be valid UTF-8 (GTK programs refuse the whole text otherwise, and fall back to
// Latin-1 with every other non-ASCII name lost), the bad byte as U+FFFD and every other name
// intact; the saved plain listing keeps the byte.

#include "AppListTest.h"

#include "ContextMenu.h"

#include <QClipboard>
#include <QProcess>
#include <QUtf8StringView>

#include <functional>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// Runs xdotool with these arguments and waits for it; its events reach the program through the
// X server once the event loop runs.
void Xdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(xdotool.waitForFinished(10000)) << arguments.join(' ').toStdString();
    ASSERT_EQ(xdotool.exitCode(), 0) << arguments.join(' ').toStdString();
}

void ClickAt(const QPoint& screen, int button) {
    Xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
             QStringLiteral("click"), QString::number(button)});
}

// Lets the program run until `done` holds, for at most ten seconds; says whether it held.
bool RunUntil(const std::function<bool()>& done) {
    for (int waited = 0; waited < 10000; waited += 10) {
        if (done())
            return true;
        QTest::qWait(10);
    }
    return done();
}

class CopyListX11Test : public ListWindowsTest {
protected:
    void SetUp() override {
        MakeTree(desktop,
                 {"Names/bad\xFF.txt", "Names/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt",
                  "Names/\xE6\x9D\xB1\xE4\xBA\xAC/", "Names/\xF0\x9F\x98\x80.txt",
                  "Names/plain.txt"});
        ListWindowsTest::SetUp();
        ShowMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }
};

TEST_F(CopyListX11Test, AnotherProgramGetsValidUtf8WithEveryOtherNameIntact) {
    Drop(FindNode(Form1->tv1, {"Names"}));
    std::string listing = PaneListing();
    const std::size_t bad = listing.find("\tbad\xFF.txt\r\n");
    ASSERT_NE(bad, std::string::npos) << listing; // the plain listing keeps the byte
    std::string expected = listing;
    expected.replace(bad + 4, 1, "\xEF\xBF\xBD");

    // The menu runs a loop of its own: its entry is clicked from a timer that runs in it.
    bool chosen = false;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, Form1, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (chosen || menu == nullptr || !menu->isVisible())
            return;
        chosen = true;
        QAction* copy = MenuEntry(*menu, QStringLiteral("Copy List"));
        ASSERT_NE(copy, nullptr);
        ClickAt(menu->mapToGlobal(menu->actionGeometry(copy).center()), 1);
    });
    chooser.start(20);
    TShellTreeView* pane = Form1->tv2;
    const QRect top = pane->visualRect(pane->IndexOf(pane->Tree().TopNode()));
    ClickAt(pane->viewport()->mapToGlobal(QPoint(top.left() + 40, top.center().y())), 3);
    ASSERT_TRUE(RunUntil([&] {
        return chosen && QApplication::activePopupWidget() == nullptr &&
               QGuiApplication::clipboard()->ownsClipboard();
    })) << "Copy List was not chosen";
    chooser.stop();

    // xclip asks this program, which answers while the event loop runs.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                 QStringLiteral("-t"), QStringLiteral("UTF8_STRING")});
    ASSERT_TRUE(xclip.waitForStarted(10000)) << "xclip is not installed";
    ASSERT_TRUE(RunUntil([&] { return xclip.state() == QProcess::NotRunning; }));
    ASSERT_EQ(xclip.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    const QByteArray pasted = xclip.readAllStandardOutput();

    EXPECT_TRUE(QUtf8StringView(pasted).isValidUtf8());
    EXPECT_EQ(pasted.toStdString(), expected);
    for (const char* name : {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                             "\xE6\x9D\xB1\xE4\xBA\xAC", "\xF0\x9F\x98\x80", "bad\xEF\xBF\xBD.txt"})
        EXPECT_TRUE(pasted.contains(name)) << name;
}

} // namespace
