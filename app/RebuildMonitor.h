#pragma once

// Keeps the program answering while a walk over one of the window's folder trees runs: a rebuild
// of the list pane, or a folder opened in the folder tree. A walk runs on the window's thread and
// hands control back only through its tree's load progress, the namespace's waits and waits of
// the window's own (WhileWaiting); there the monitor lets the event loop run now and then. Once a
// walk has run for half a second it shows a progress window with "Stop", and takes the rest of
// the program's input away meanwhile (what the user did before it showed is held and handed on
// once the walk has ended); Stop, or Escape in any of the program's windows, ends the walk as a
// failing handler would, and the
// caller decides what the tree keeps of it (the list pane keeps the nodes listed so far and opens
// the folder whose listing it cut short, so that the pane shows them all). The main window's
// close box ends the walk and then closes the window.

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QEvent;
class QWidget;

namespace ravelmark {

class ProgressWindow;
class TShellFolder;
class TShellTreeView;

class RebuildMonitor final : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    // A rebuild that ends sooner shows nothing.
    static constexpr Clock::duration kShowAfter = std::chrono::milliseconds(500);
    // The least time between two turns of the event loop: a turn costs far more than a folder.
    static constexpr Clock::duration kPumpEvery = std::chrono::milliseconds(40);

    // How a watched walk ended.
    enum class Outcome {
        Complete,
        Stopped, // by the user: Stop, Escape or the progress window's close box
        Closed,  // by the main window's close box, which closes from the event loop soon after
        NotRun,  // another walk was running
    };

    // list: the list pane, whose rebuilds Run watches. window: the main window, which the
    // progress window stands above and whose close box ends a walk.
    RebuildMonitor(TShellTreeView& list, QWidget& window);
    ~RebuildMonitor() override;
    Q_DISABLE_COPY_MOVE(RebuildMonitor)

    // Runs one walk over pane's tree (the list pane's or the folder tree's) and returns how it
    // ended; a stopped walk leaves the tree as a failing handler would, and the caller says what
    // it keeps. Any other error passes on. Nothing the walk lets through meanwhile may start a
    // second walk: one asked for while one runs does not run.
    // What a watched walk does, which the progress window says: listing the list pane's folders,
    // or opening a folder (the folder tree's, or the folder of an item the program asks about,
    // `opening` its path).
    enum class Activity { Listing, Opening };
    Outcome Watch(TShellTreeView& pane, const std::function<void()>& walk,
                  Activity activity = Activity::Listing, std::string opening = {});

    // Runs one rebuild of the list pane. Returns when it has ended: complete, or stopped by the
    // user (after KeepWhatWasListed), or stopped by the main window's close box. Any other error
    // passes on.
    void Run(const std::function<void()>& rebuild);
    // After a rebuild of the list pane was stopped: the pane shows every node it made, and the
    // user is told that the list is incomplete. Called once drawing has resumed.
    void KeepWhatWasListed();

    // Asked by a wait of the window's own while a walk runs (one that is not the namespace's,
    // such as the drop's directory test, which waits for `path`): it turns the event loop as the
    // namespace's waits do, and throws EStopped when the walk is to end.
    void WhileWaiting(std::string_view path);

    // Asked by a save of the list's sizes and dates before each block it reads: `read` of `of`
    // items are read, and the next block is in `folder`. The progress window says so from then
    // until the walk has ended.
    void ReadingDetails(std::size_t read, std::size_t of, std::string_view folder);

    [[nodiscard]] bool Running() const noexcept { return running_; }
    // The progress window, once a rebuild has shown it.
    [[nodiscard]] ProgressWindow* Window() const noexcept { return progress_.get(); }
    // The clock that paces the event loop and the window (the steady clock when empty).
    void SetClock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }

    // What a stopped rebuild tells the user: items is what the pane then holds.
    [[nodiscard]] static QString StoppedText(std::size_t items);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Stop { None, User, Close };

    [[nodiscard]] Clock::time_point Now() const { return clock_ ? clock_() : Clock::now(); }
    // Asked at every folder load and while the namespace waits (folder null).
    void Poll(const TShellFolder* folder);
    void Pump();
    void ShowWindow();
    void UpdateWindow();
    void HideWindow();
    void CloseWindowSoon();
    [[nodiscard]] bool InProgressWindow(QObject* object) const;
    [[nodiscard]] static bool IsEscape(const QEvent& event);
    // Input given before the progress window shows waits until the walk has ended.
    void HoldInput(QObject* receiver, const QEvent& event);
    void ReplayHeldInput();

    // The nodes the walk made so far, for the progress window: those of a tree cleared since the
    // walk began, else those added to it.
    [[nodiscard]] std::size_t Listed() const;

    TShellTreeView* list_;
    TShellTreeView* pane_; // the tree of the walk under way
    QWidget* window_;
    std::unique_ptr<ProgressWindow> progress_;
    std::function<Clock::time_point()> clock_;

    bool running_ = false;
    bool pumping_ = false;
    bool shown_ = false;
    // The user's input is held from the walk's start to the end of the turn the window shows in.
    bool holding_ = false;
    Stop stop_ = Stop::None;
    Clock::time_point showAt_;
    Clock::time_point nextPump_;
    // The folder whose load started last. Its node stays where it is while its load and the
    // loads below it run, until the pane's nodes are discarded; the model's count of discards
    // tells whether it still stands.
    const TShellFolder* folder_ = nullptr;
    std::uint64_t folderClears_ = 0;
    // What a wait of the window's own waits for, shown until a folder load starts.
    std::string waitingFor_;
    Activity activity_ = Activity::Listing;
    // While a save reads sizes and dates: how many are read, of how many.
    bool readingDetails_ = false;
    std::size_t detailsRead_ = 0;
    std::size_t detailsOf_ = 0;
    // The user's input held since the walk began, in the order given.
    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::vector<HeldEvent> held_;
    // The pane's nodes and discards when the walk began.
    std::size_t nodesBefore_ = 0;
    std::uint64_t clearsBefore_ = 0;
};

} // namespace ravelmark
