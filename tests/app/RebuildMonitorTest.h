#pragma once

// The rebuild monitor over a fake namespace and a clock of the test's own that moves a few
// milliseconds at every reading, with a window of the test's own holding a list pane, a button
// and an edit box: the fixture of the monitor's tests.

#include "AppListTest.h"

#include "FakeNamespace.h"
#include "ProgressWindow.h"
#include "RebuildMonitor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravelmark::testing {

using namespace std::chrono_literals;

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
    // The walk's cost on the test's clock, when given: each item listed and each question about
    // an item moves it on by perItem.
    Clock::time_point* clock = nullptr;
    Clock::duration perItem{};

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
        std::unique_ptr<ItemEnumerator> items = fake_.Enumerate(folder, types);
        if (clock == nullptr || items == nullptr)
            return items;
        return std::make_unique<CostlyItems>(std::move(items), *this);
    }
    void GetName(const TShellFolder& item, NameKind kind, std::string& out) override {
        fake_.GetName(item, kind, out);
    }
    bool HasSubFolders(const TShellFolder& item) override {
        Charge();
        return fake_.HasSubFolders(item);
    }
    bool HasItems(const TShellFolder& item, TShellObjectTypes types) override {
        Charge();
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
    class CostlyItems final : public ItemEnumerator {
    public:
        CostlyItems(std::unique_ptr<ItemEnumerator> items, WaitingNamespace& ns)
            : items_(std::move(items)), ns_(ns) {}
        bool Next(ItemRecord& out) override {
            ns_.Charge();
            return items_->Next(out);
        }

    private:
        std::unique_ptr<ItemEnumerator> items_;
        WaitingNamespace& ns_;
    };

    void Charge() {
        if (clock != nullptr)
            *clock += perItem;
    }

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

    // The pane built anew at `rebuildAt`, as the list pane's rebuild builds it, under the monitor.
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
        pane->SetRoot(rebuildAt);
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
    std::string rebuildAt = "/desktop/big"; // where Rebuild roots the pane
    QTimer turnWatch;
    std::vector<Turn> turns;
    std::function<void()> duringTurn;
};

} // namespace ravelmark::testing
