// The monitor of the list pane's rebuilds, offscreen, over a fake namespace and a clock of the
// test's own that moves a few milliseconds at every reading: when the event loop turns and the
// progress window shows, what Stop, Escape and the close boxes do, that the other windows take
// no input meanwhile, a wait inside the namespace, and the pane painted and laid out while its
// nodes are being built.

#include "RebuildMonitorTest.h"

using namespace ravelmark;
using namespace ravelmark::testing;
using namespace std::chrono_literals;

namespace {

// The loop turns no more often than every 40 ms of the clock; before 500 ms it turns without
// the window, from then on with it; a rebuild that runs to its end lists everything and says
// nothing.
TEST_F(RebuildMonitorTest, TheLoopTurnsEvery40MsAndTheWindowShowsAfterHalfASecond) {
    Rebuild();
    ASSERT_FALSE(turns.empty());
    EXPECT_GE(turns.front().at, RebuildMonitor::kPumpEvery);
    for (std::size_t i = 1; i < turns.size(); ++i)
        EXPECT_GE(turns[i].at - turns[i - 1].at, RebuildMonitor::kPumpEvery) << "turn " << i;
    const auto firstShown =
        std::find_if(turns.begin(), turns.end(), [](const Turn& turn) { return turn.windowShown; });
    ASSERT_NE(firstShown, turns.end()) << "the window never showed";
    EXPECT_NE(firstShown, turns.begin()) << "the loop turned before the window showed";
    EXPECT_GE(firstShown->at, RebuildMonitor::kShowAfter);
    for (auto turn = turns.begin(); turn != firstShown; ++turn)
        EXPECT_LT(turn->at, RebuildMonitor::kShowAfter + 2 * step);
    EXPECT_TRUE(std::all_of(firstShown, turns.end(), [](const Turn& t) { return t.windowShown; }));

    EXPECT_FALSE(WindowShown());
    EXPECT_EQ(pane->Tree().NodeCount(), kAllNodes);
    EXPECT_TRUE(boxes.boxes.empty());
    ExpectPaneShowsItsNodes(pane);
}

// A rebuild that ends before its first turn of the loop is the rebuild of old: the event loop
// never runs, no window is made, the listing is the one the walk alone makes, and the pane's
// progress handler and the namespace's wait hook are as before.
TEST_F(RebuildMonitorTest, AShortRebuildNeverTurnsTheLoopAndListsAsTheWalkAlone) {
    step = 0ms;
    Rebuild();
    EXPECT_TRUE(turns.empty());
    EXPECT_EQ(monitor->Window(), nullptr);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(pane->Tree().OnProgress);
    const std::string monitored = Listing();
    Body();
    EXPECT_EQ(monitored, Listing());
    EXPECT_EQ(pane->Tree().NodeCount(), kAllNodes);
}

// Stop, Escape and the progress window's close box each end the walk in the turn they come in:
// the nodes made so far stay, drawing resumes, and the box names how many the pane holds.
TEST_F(RebuildMonitorTest, StopEscapeAndTheWindowsCloseBoxEndTheWalkKeepingItsNodes) {
    const std::pair<const char*, std::function<void(ProgressWindow&)>> ways[] = {
        {"Stop", [](ProgressWindow& w) { QTest::mouseClick(w.StopButton(), Qt::LeftButton); }},
        {"Escape", [](ProgressWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](ProgressWindow& w) { w.close(); }},
    };
    for (const auto& [way, act] : ways) {
        boxes.boxes.clear();
        std::size_t atStop = 0;
        bool stillShownAfter = false;
        duringTurn = [&, act = act] {
            if (!WindowShown() || atStop != 0)
                return;
            atStop = pane->Tree().NodeCount();
            act(*monitor->Window());
            stillShownAfter = WindowShown();
        };
        Rebuild();
        duringTurn = nullptr;
        const std::size_t held = pane->Tree().NodeCount();
        ASSERT_NE(atStop, 0u) << way;
        EXPECT_TRUE(stillShownAfter) << way << ": the window stays until the walk has ended";
        EXPECT_EQ(held, atStop) << way << ": the walk went on after the stop";
        EXPECT_GT(held, 1u) << way;
        EXPECT_LT(held, kAllNodes) << way;
        ASSERT_EQ(boxes.boxes.size(), 1u) << way;
        EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Message) << way;
        EXPECT_EQ(boxes.boxes[0].text,
                  QStringLiteral("The list is incomplete: stopped after %1 items.").arg(held))
            << way;
        EXPECT_FALSE(WindowShown()) << way;
        ExpectPaneShowsItsNodes(pane);
        // What "Save list" writes is what the pane holds: a line per node.
        const std::string listing = Listing();
        EXPECT_EQ(std::size_t(std::count(listing.begin(), listing.end(), '\n')), held) << way;
    }
}

// While the window shows, the other windows take no click, no key and no second rebuild; once
// it is gone they take input again.
TEST_F(RebuildMonitorTest, TheOtherWindowsTakeNoInputWhileTheWindowShows) {
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    bool secondRan = false;
    bool acted = false;
    duringTurn = [&] {
        if (!WindowShown() || acted)
            return;
        acted = true;
        QTest::mouseClick(other, Qt::LeftButton);
        QTest::keyClicks(edit, QStringLiteral("typed"));
        monitor->Run([&] { secondRan = true; });
        QTest::mouseClick(monitor->Window()->StopButton(), Qt::LeftButton);
    };
    Rebuild();
    ASSERT_TRUE(acted);
    EXPECT_EQ(otherClicks, 0);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_FALSE(secondRan);
    ASSERT_EQ(boxes.boxes.size(), 1u);

    QTest::mouseClick(other, Qt::LeftButton);
    QTest::keyClicks(edit, QStringLiteral("typed"));
    EXPECT_EQ(otherClicks, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("typed"));
}

// The close box of the window the monitor serves ends the walk, says nothing, and closes that
// window once the rebuild has returned: the close reaches it exactly once, after drawing
// resumed.
TEST_F(RebuildMonitorTest, TheOwnersCloseBoxEndsTheWalkAndThenClosesIt) {
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    bool openAfterRequest = false;
    duringTurn = [&] {
        if (!WindowShown() || openAfterRequest)
            return;
        owner.close();
        openAfterRequest = owner.isVisible();
    };
    Rebuild();
    duringTurn = nullptr;
    EXPECT_TRUE(openAfterRequest) << "the window closed while its pane was being built";
    EXPECT_LT(pane->Tree().NodeCount(), kAllNodes);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(closes.closes, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !owner.isVisible(); }, 5000));
    EXPECT_EQ(closes.closes, 1);
    EXPECT_FALSE(closes.suspendedAtClose);
}

// A folder the namespace waits for: the loop turns inside the wait, the window names that folder,
// and Stop abandons the wait.
TEST_F(RebuildMonitorTest, StopEndsAWaitInsideTheNamespace) {
    ns.slowFolder = "/desktop/big/f03";
    ns.waitTurns = 1000000;
    QString shownFolder;
    bool stopped = false;
    duringTurn = [&] {
        if (!WindowShown() || stopped)
            return;
        stopped = true;
        shownFolder = monitor->Window()->FolderLabel()->text();
        QTest::mouseClick(monitor->Window()->StopButton(), Qt::LeftButton);
    };
    Rebuild();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(ns.waitEnded);
    EXPECT_LT(ns.turnsWaited, ns.waitTurns);
    EXPECT_EQ(shownFolder, QStringLiteral("/desktop/big/f03"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, RebuildMonitor::StoppedText(pane->Tree().NodeCount()));
    ExpectPaneShowsItsNodes(pane);
}

// A folder of 100,000 sub-folders whose every item costs 8 us on the monitor's clock to list or
// ask about: the walk spends over a second inside it. The progress window shows by 0.6 s into
// the rebuild, in the middle of that folder, and Stop there ends the rebuild within 0.3 s, with
// the box.
TEST_F(RebuildMonitorTest, InsideAFolderOf100000EntriesTheWindowShowsAndStopEndsInTime) {
    const auto wide = fake.AddFolder(FakeNamespace::kDesktop, "wide");
    for (int i = 0; i < 100000; ++i)
        fake.AddFolder(wide, "d" + std::to_string(i));
    rebuildAt = "/desktop/wide";
    ns.clock = &now;
    ns.perItem = 8us;
    step = 0ms; // only the walk moves the clock
    std::optional<Clock::duration> stoppedAt;
    std::size_t nodesAtStop = 0;
    duringTurn = [&] {
        if (!WindowShown() || stoppedAt)
            return;
        stoppedAt = now - start;
        nodesAtStop = pane->Tree().NodeCount();
        QTest::mouseClick(monitor->Window()->StopButton(), Qt::LeftButton);
    };
    Rebuild();
    const Clock::duration ended = now - start;
    ASSERT_TRUE(stoppedAt) << "the window never showed";
    EXPECT_GE(*stoppedAt, RebuildMonitor::kShowAfter);
    EXPECT_LE(*stoppedAt, 600ms);
    EXPECT_GT(nodesAtStop, 2u) << "the window showed before the folder was entered";
    EXPECT_LT(nodesAtStop, 100001u) << "the window showed only after the folder";
    EXPECT_LE(ended - *stoppedAt, 300ms);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, RebuildMonitor::StoppedText(pane->Tree().NodeCount()));
    EXPECT_LT(pane->Tree().NodeCount(), 100001u);
    ExpectPaneShowsItsNodes(pane);
}

// The pane on the screen while its nodes are being built: painted, resized and laid out at every
// turn of the loop. The rows it laid out before name nodes that are gone; the model answers
// nothing about them (no parent, no text, no children) until the new nodes are published, and
// then the view shows exactly the new ones.
TEST_F(RebuildMonitorTest, ThePaneMayPaintAndLayOutWhileItsNodesAreBuilt) {
    QAbstractItemModelTester tester(&pane->Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    step = 0ms;
    Rebuild();
    std::vector<QModelIndex> before;
    for (QModelIndex index = pane->indexAt(QPoint(4, 4)); index.isValid();
         index = pane->indexBelow(index))
        before.push_back(index);
    ASSERT_GT(before.size(), 20u);

    step = 5ms;
    PaintCounter painted;
    pane->viewport()->installEventFilter(&painted);
    int stale = 0;
    int turn = 0;
    duringTurn = [&] {
        owner.resize(400 + (++turn % 2) * 60, 500);
        QCoreApplication::sendPostedEvents(); // the layouts the resize asked for
        (void)pane->grab();                   // paints every visible row
        for (const QModelIndex& index : before) {
            const QAbstractItemModel& model = pane->Model();
            if (model.parent(index).isValid() || model.data(index).isValid() ||
                model.rowCount(index) != 0 || model.hasChildren(index) ||
                model.index(0, 0, index).isValid())
                ++stale;
        }
    };
    Rebuild();
    duringTurn = nullptr;
    pane->viewport()->removeEventFilter(&painted);
    EXPECT_GT(turn, 3);
    EXPECT_GT(painted.paints, 3);
    EXPECT_EQ(stale, 0) << "the model answered about rows of nodes that are gone";
    EXPECT_EQ(pane->Tree().NodeCount(), kAllNodes);
    ExpectPaneShowsItsNodes(pane);
}

} // namespace

namespace {

// The progress window says what it waits for, and names only the folder of the walk under way:
// after a rebuild showed its folders, a wait that names none shows no folder, not the last one.
TEST_F(RebuildMonitorTest, TheWindowSaysWhatItWaitsFor) {
    Rebuild(); // the window showed the folders of /desktop/big
    struct Case {
        const char* name;
        RebuildMonitor::Activity activity;
        std::string opening;
        std::function<void()> wait; // one step of the walk's wait
        const char* count;
        const char* folder;
    };
    const Case cases[] = {
        {"listing, no folder named",
         RebuildMonitor::Activity::Listing,
         {},
         [&] { monitor->WhileWaiting({}); },
         "0 items listed so far",
         ""},
        {"opening a folder", RebuildMonitor::Activity::Opening, "/share/one",
         [&] { monitor->WhileWaiting({}); }, "Opening a folder", "/share/one"},
        {"sizes and dates",
         RebuildMonitor::Activity::Listing,
         {},
         [&] { monitor->ReadingDetails(3, 311, "/share/sub"); },
         "Reading sizes and dates: 3 of 311 items",
         "/share/sub"},
        {"sizes and dates of one item",
         RebuildMonitor::Activity::Listing,
         {},
         [&] { monitor->ReadingDetails(0, 1, "/share"); },
         "Reading sizes and dates: 0 of 1 item",
         "/share"},
    };
    for (const Case& c : cases) {
        QString count;
        QString folder;
        duringTurn = [&] {
            if (!WindowShown() || !count.isEmpty())
                return;
            count = monitor->Window()->CountLabel()->text();
            folder = monitor->Window()->FolderLabel()->text();
            QTest::mouseClick(monitor->Window()->StopButton(), Qt::LeftButton);
        };
        turnWatch.start(0);
        const RebuildMonitor::Outcome outcome = monitor->Watch(
            *pane,
            [&] {
                for (;;)
                    c.wait();
            },
            c.activity, c.opening);
        turnWatch.stop();
        EXPECT_EQ(outcome, RebuildMonitor::Outcome::Stopped) << c.name;
        EXPECT_EQ(count, QString::fromUtf8(c.count)) << c.name;
        EXPECT_EQ(folder, QString::fromUtf8(c.folder)) << c.name;
    }
}

} // namespace
