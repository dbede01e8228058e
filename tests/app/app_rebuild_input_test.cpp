// What the user does while a long rebuild runs, offscreen on the monitor's clock: Escape stops it
// from the main window as from the progress window, before that shows as after; clicks and keys
// given before the progress window shows wait until the rebuild has ended; the pointer is back to
// normal after it; the box counts one item as one.

#include "RebuildMonitorTest.h"

#include <QCursor>
#include <QGuiApplication>

using namespace ravelmark;
using namespace ravelmark::testing;
using namespace std::chrono_literals;

namespace {

// Escape in the main window stops the rebuild whenever it comes: with the keyboard in its edit
// box, before the progress window shows and while it shows.
TEST_F(RebuildMonitorTest, EscapeInTheMainWindowStopsTheRebuild) {
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    const struct {
        const char* when;
        bool shown;
    } cases[] = {{"before the progress window", false}, {"while it shows", true}};
    for (const auto& c : cases) {
        boxes.boxes.clear();
        edit->setFocus();
        bool pressed = false;
        bool shownAtPress = false;
        std::size_t atPress = 0;
        duringTurn = [&] {
            if (pressed || WindowShown() != c.shown)
                return;
            pressed = true;
            shownAtPress = WindowShown();
            atPress = pane->Tree().NodeCount();
            // Where the main window's keyboard goes.
            QTest::keyClick(edit, Qt::Key_Escape);
        };
        Rebuild();
        duringTurn = nullptr;
        ASSERT_TRUE(pressed) << c.when;
        EXPECT_EQ(shownAtPress, c.shown) << c.when;
        EXPECT_EQ(pane->Tree().NodeCount(), atPress) << c.when << ": the walk went on";
        EXPECT_LT(pane->Tree().NodeCount(), kAllNodes) << c.when;
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.when;
        EXPECT_EQ(boxes.boxes[0].text, RebuildMonitor::StoppedText(atPress)) << c.when;
        EXPECT_FALSE(WindowShown()) << c.when;
        QCoreApplication::processEvents();
        EXPECT_EQ(edit->text(), QString()) << c.when << ": the Escape reached the edit box";
    }
}

// Clicks and keys given before the progress window shows are handled once the rebuild has
// ended, in the order given; those given while it shows reach no other window.
TEST_F(RebuildMonitorTest, InputBeforeTheWindowShowsWaitsUntilTheRebuildEnds) {
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    edit->setFocus();
    bool early = false;
    bool late = false;
    int shownTurns = 0;
    int clicksDuring = -1;
    QString textDuring;
    duringTurn = [&] {
        // What comes in the turn the window shows in was given before it showed.
        if (WindowShown())
            ++shownTurns;
        if (!early && !WindowShown()) {
            early = true;
            QTest::mouseClick(other, Qt::LeftButton);
            QTest::keyClicks(edit, QStringLiteral("early"));
        } else if (early && !late && shownTurns == 2) {
            late = true;
            clicksDuring = otherClicks;
            textDuring = edit->text();
            QTest::keyClicks(edit, QStringLiteral("late"));
        }
    };
    Rebuild();
    duringTurn = nullptr;
    ASSERT_TRUE(early);
    ASSERT_TRUE(late);
    EXPECT_EQ(clicksDuring, 0) << "a click was handled during the rebuild";
    EXPECT_EQ(textDuring, QString()) << "keys were handled during the rebuild";
    EXPECT_EQ(pane->Tree().NodeCount(), kAllNodes);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(otherClicks, 0) << "handled before the rebuild had returned";
    QCoreApplication::processEvents();
    EXPECT_EQ(otherClicks, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("early"));
}

// The pane's busy pointer and the progress window's arrow are both gone after a long rebuild,
// whether it ran to its end or was stopped.
TEST_F(RebuildMonitorTest, ThePointerIsBackToNormalAfterALongRebuild) {
    for (const bool stop : {false, true}) {
        boxes.boxes.clear();
        Qt::CursorShape during = Qt::BlankCursor;
        duringTurn = [&] {
            if (!WindowShown() || during != Qt::BlankCursor)
                return;
            const QCursor* shown = QGuiApplication::overrideCursor();
            during = shown != nullptr ? shown->shape() : Qt::BitmapCursor;
            if (stop)
                QTest::mouseClick(monitor->Window()->StopButton(), Qt::LeftButton);
        };
        Rebuild();
        duringTurn = nullptr;
        EXPECT_EQ(during, Qt::ArrowCursor) << stop << ": Stop shown under a busy pointer";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << stop;
        EXPECT_EQ(boxes.boxes.size(), stop ? 1u : 0u) << stop;
    }
}

TEST(RebuildMonitorText, TheBoxCountsOneItemAsOne) {
    EXPECT_EQ(RebuildMonitor::StoppedText(1),
              QStringLiteral("The list is incomplete: stopped after 1 item."));
    for (const std::size_t items : {std::size_t{0}, std::size_t{2}, std::size_t{1381}})
        EXPECT_EQ(RebuildMonitor::StoppedText(items),
                  QStringLiteral("The list is incomplete: stopped after %1 items.").arg(items));
}

} // namespace
