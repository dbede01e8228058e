#pragma once

// Keeps the program answering while the list pane is rebuilt. A rebuild runs on the window's
// thread and hands control back only through the pane's load progress and the namespace's
// waits; there the monitor lets the event loop run now and then. Once a rebuild has run for half
// a second it shows a progress window with "Stop", and takes the rest of the program's input
// away meanwhile; Stop ends the walk as a failing handler would (the nodes listed so far stay,
// and the folder whose listing it cut short is opened, so that the pane shows them all), and the
// main window's close box ends the walk and then closes the window.

#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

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

    // pane: the list pane whose rebuilds are watched. window: the main window, which the
    // progress window stands above and whose close box ends a rebuild.
    RebuildMonitor(TShellTreeView& pane, QWidget& window);
    ~RebuildMonitor() override;
    Q_DISABLE_COPY_MOVE(RebuildMonitor)

    // Runs one rebuild of the pane. Returns when it has ended: complete, or stopped by the user
    // (after telling them, once drawing has resumed), or stopped by the main window's close box
    // (that window then closes from the event loop, soon after). Any other error passes on. A
    // rebuild asked for while one runs does not run.
    void Run(const std::function<void()>& rebuild);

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

    TShellTreeView* pane_;
    QWidget* window_;
    std::unique_ptr<ProgressWindow> progress_;
    std::function<Clock::time_point()> clock_;

    bool running_ = false;
    bool pumping_ = false;
    bool shown_ = false;
    Stop stop_ = Stop::None;
    Clock::time_point showAt_;
    Clock::time_point nextPump_;
    // The folder whose load started last. Its node stays where it is while its load and the
    // loads below it run, until the pane's nodes are discarded; the model's count of discards
    // tells whether it still stands.
    const TShellFolder* folder_ = nullptr;
    std::uint64_t folderClears_ = 0;
};

} // namespace ravelmark
