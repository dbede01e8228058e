// The monitor of the list pane's rebuilds, offscreen, over a fake namespace and a clock of the
// test's own that moves a few milliseconds at every reading: when the event loop turns and the
// progress window shows, what Stop, Escape and the close boxes do, that the other windows take
// no input meanwhile, a wait inside the namespace, and the pane painted and laid out while its
// nodes are being built.

#include "AppListTest.h"

#include "FakeNamespace.h"
#include "ProgressWindow.h"
#include "RebuildMonitor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ravelmark;
using namespace ravelmark::testing;
using namespace std::chrono_literals;

namespace {

using Clock = RebuildMonitor::Clock;

// The fake namespace, able to make the walk wait on one folder as the Linux namespace does while
// a folder is read on another thread: it calls WhileWaiting over and over before answering.
class WaitingNamespace final : public ShellNamespace {
public:
    explicit WaitingNamespace(FakeNamespace& fake) : fake_(fake) {}

    std::string slowFolder; // the parsing path whose enumeration waits
    int waitTurns = 0;      // the calls of WhileWaiting it takes
    int turnsWaited = 0;
    bool waitEnded = false;

    const TShellFolder& Desktop() override { return fake_.Desktop(); }
    std::optional<OwnedItem> ResolveSpecialFolder(TRootFolder rf) override {
        return fake_.ResolveSpecialFolder(rf);
    }
    std::optional<OwnedItem> ResolvePath(std::string_view path) override {
        return fake_.ResolvePath(path);
    }
    std::unique_ptr<ItemEnumerator> Enumerate(const TShellFolder& folder,
                                              TShellObjectTypes types) override {
        if (folder.ParsingPath() == slowFolder) {
            for (turnsWaited = 0; turnsWaited < waitTurns; ++turnsWaited)
                WhileWaiting();
            waitEnded = true;
        }
        return fake_.Enumerate(folder, types);
    }
    void GetName(const TShellFolder& item, NameKind kind, std::string& out) override {
        fake_.GetName(item, kind, out);
    }
    bool HasSubFolders(const TShellFolder& item) override { return fake_.HasSubFolders(item); }
    bool HasItems(const TShellFolder& item, TShellObjectTypes types) override {
        return fake_.HasItems(item, types);
    }
    bool CanRename(const TShellFolder& item) override { return fake_.CanRename(item); }
    bool IsShared(const TShellFolder& item) override { return fake_.IsShared(item); }
    int Compare(const TShellFolder& folder, const TShellFolder& a, const TShellFolder& b) override {
        return fake_.Compare(folder, a, b);
    }
    std::string IconName(const TShellFolder& item, bool open) override {
        return fake_.IconName(item, open);
    }
    std::optional<OwnedItem> Rename(const TShellFolder& item, std::string_view name) override {
        return fake_.Rename(item, name);
    }

private:
    FakeNamespace& fake_;
};

// One turn of the event loop during a rebuild, as a timer of the test saw it.
struct Turn {
    Clock::duration at; // since the rebuild began, on the test's clock
    bool windowShown;
};

// Counts the paint events an object receives.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Counts the close events that reach a window (those the monitor holds back never do).
class CloseCounter final : public QObject {
public:
    int closes = 0;
    bool suspendedAtClose = false;
    const FolderTree* tree = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            ++closes;
            suspendedAtClose = tree->DrawingSuspended();
        }
        return QObject::eventFilter(watched, event);
    }
};

class RebuildMonitorTest : public ::testing::Test {
protected:
    // 60 folders of 10 files and two sub-folders of 5 files each: 181 folder loads, 1381 nodes.
    static constexpr std::size_t kAllNodes = 1381;

    void SetUp() override {
        const auto big = fake.AddFolder(FakeNamespace::kDesktop, "big");
        for (int f = 0; f < 60; ++f) {
            const std::string folder =
                QStringLiteral("f%1/").arg(f, 2, 10, QChar(u'0')).toStdString();
            std::vector<std::string> paths;
            for (int i = 0; i < 10; ++i)
                paths.push_back(folder + "file" + std::to_string(i) + ".txt");
            for (const char* sub : {"s1/", "s2/"})
                for (int i = 0; i < 5; ++i)
                    paths.push_back(folder + sub + "doc" + std::to_string(i) + ".txt");
            fake.AddTree(big, paths);
        }
        owner.setWindowTitle(QStringLiteral("owner"));
        auto* layout = new QVBoxLayout(&owner);
        other = new QPushButton(QStringLiteral("Other"), &owner);
        QObject::connect(other, &QPushButton::clicked, &owner, [this] { ++otherClicks; });
        edit = new QLineEdit(&owner);
        pane = new TShellTreeView(ns, &owner);
        for (QWidget* w : {static_cast<QWidget*>(other), static_cast<QWidget*>(edit),
                           static_cast<QWidget*>(pane)})
            layout->addWidget(w);
        pane->SetObjectTypes(otFolders | otNonFolders);
        pane->Loaded();
        owner.resize(400, 500);
        closes.tree = &pane->Tree();
        owner.installEventFilter(&closes);

        monitor = std::make_unique<RebuildMonitor>(*pane, owner);
        monitor->SetClock([this] {
            now += step;
            return now;
        });
        QObject::connect(&turnWatch, &QTimer::timeout, &owner, [this] {
            ProgressWindow* window = monitor->Window();
            turns.push_back({now - start, window != nullptr && window->isVisible()});
            if (duringTurn)
                duringTurn();
        });
    }

    // The pane built anew at "/desktop/big", as the list pane's rebuild builds it, under the
    // monitor.
    void Rebuild() {
        start = now;
        turns.clear();
        turnWatch.start(0);
        monitor->Run([this] { Body(); });
        turnWatch.stop();
    }
    void Body() {
        const FolderTree::DrawingSuspension suspension(pane->Tree());
        pane->ClearNodes();
        pane->SetRoot("rfdesktop");
        pane->SetRoot("/desktop/big");
        pane->ExpandAll();
    }

    [[nodiscard]] bool WindowShown() const {
        return monitor->Window() != nullptr && monitor->Window()->isVisible();
    }
    [[nodiscard]] std::string Listing() const {
        std::string listing;
        WriteListing(pane->Tree(), [&](std::string_view line) { listing += line; });
        return listing;
    }

    BoxRecorder boxes;
    FakeNamespace fake;
    WaitingNamespace ns{fake};
    QWidget owner;
    QPushButton* other = nullptr;
    QLineEdit* edit = nullptr;
    TShellTreeView* pane = nullptr;
    CloseCounter closes;
    std::unique_ptr<RebuildMonitor> monitor;
    int otherClicks = 0;

    Clock::time_point now{};
    Clock::time_point start{};
    Clock::duration step = 5ms;
    QTimer turnWatch;
    std::vector<Turn> turns;
    std::function<void()> duringTurn;
};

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
