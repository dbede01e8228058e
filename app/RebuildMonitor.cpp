#include "RebuildMonitor.h"

#include "Exceptions.h"
#include "FolderTree.h"
#include "MessageBoxes.h"
#include "ProgressWindow.h"
#include "ShellTreeView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <memory>
#include <utility>

namespace ravelmark {

namespace {

// The events by which a user acts on a window: while the progress window shows, only it gets
// them. Everything else (painting, layout, timers, the window system's own traffic) goes on.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
        return true;
    default:
        return false;
    }
}

// A stop ends the walk inside a folder's load, as a failing handler would, and the tree leaves
// that folder collapsed with the items it made so far. The list pane has no expand buttons, so
// they would stay out of sight, although the message counts them: when the stop cut the walk
// short at the dropped folder itself, the pane showed that folder's row alone. A load appends
// its items after every node made before, and the walk expands a folder only after all its
// ancestors, so the folder cut short is the last node's parent, and it is the one node with
// items that is not open. Opening it loads nothing.
void OpenFolderCutShort(FolderTree& tree) {
    if (tree.NodeCount() < 2)
        return;
    const NodeId folder = tree.Parent(static_cast<NodeId>(tree.NodeCount() - 1));
    if (!tree.Expanded(folder))
        tree.Expand(folder);
}

} // namespace

RebuildMonitor::RebuildMonitor(TShellTreeView& list, QWidget& window)
    : list_(&list), pane_(&list), window_(&window) {}

RebuildMonitor::~RebuildMonitor() {
    HideWindow();
}

QString RebuildMonitor::StoppedText(std::size_t items) {
    return items == 1
               ? QStringLiteral("The list is incomplete: stopped after 1 item.")
               : QStringLiteral("The list is incomplete: stopped after %1 items.").arg(items);
}

RebuildMonitor::Outcome RebuildMonitor::Watch(TShellTreeView& pane,
                                              const std::function<void()>& walk, Activity activity,
                                              std::string opening) {
    // Nothing the event loop delivers meanwhile may start a second walk over the same trees.
    if (running_)
        return Outcome::NotRun;
    pane_ = &pane;
    FolderTree& tree = pane.Tree();
    ShellNamespace& ns = tree.Namespace();
    running_ = true;
    holding_ = true;
    stop_ = Stop::None;
    folder_ = nullptr;
    waitingFor_ = std::move(opening);
    activity_ = activity;
    readingDetails_ = false;
    nodesBefore_ = tree.NodeCount();
    clearsBefore_ = pane.Model().ClearCount();
    const Clock::time_point start = Now();
    showAt_ = start + kShowAfter;
    nextPump_ = start + kPumpEvery;
    TLoadProgressEvent previous = std::exchange(
        tree.OnProgress, [this](FolderTree&, const TShellFolder& folder) { Poll(&folder); });
    ns.SetWhileWaiting([this] { Poll(nullptr); });
    // Watches the input from the first turn of the loop on: Escape stops the walk whenever it
    // comes, and the rest of what the user does before the progress window shows is held.
    QCoreApplication::instance()->installEventFilter(this);

    bool stopped = false;
    std::exception_ptr failure;
    try {
        walk();
    } catch (const EStopped&) {
        stopped = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The walk has unwound: drawing has resumed and the pane shows what it holds.
    ns.SetWhileWaiting({});
    tree.OnProgress = std::move(previous);
    HideWindow();
    QCoreApplication::instance()->removeEventFilter(this);
    running_ = false;
    ReplayHeldInput();
    const Stop stop = std::exchange(stop_, Stop::None);
    if (stop == Stop::Close)
        CloseWindowSoon(); // nothing more is said

    if (failure)
        std::rethrow_exception(failure);
    if (stop == Stop::Close)
        return Outcome::Closed;
    return stopped ? Outcome::Stopped : Outcome::Complete;
}

void RebuildMonitor::Run(const std::function<void()>& rebuild) {
    if (Watch(*list_, rebuild) == Outcome::Stopped)
        KeepWhatWasListed();
}

void RebuildMonitor::KeepWhatWasListed() {
    FolderTree& tree = list_->Tree();
    OpenFolderCutShort(tree);
    ShowMessage(StoppedText(tree.NodeCount()));
}

std::size_t RebuildMonitor::Listed() const {
    const std::size_t nodes = pane_->Tree().NodeCount();
    if (pane_->Model().ClearCount() != clearsBefore_ || nodes < nodesBefore_)
        return nodes;
    return nodes - nodesBefore_;
}

void RebuildMonitor::CloseWindowSoon() {
    // Closing the main window ends the program, and Qt then takes every window down at once. A
    // drop runs inside the drag's own event loop, which goes on using its windows after the drop
    // has returned; so the window is closed from the program's main loop, once the loops that
    // the rebuild ran in have ended.
    QTimer::singleShot(0, this, [this] {
        if (QThread::currentThread()->loopLevel() > 1) {
            QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kPumpEvery),
                               this, [this] { CloseWindowSoon(); });
            return;
        }
        window_->close();
    });
}

void RebuildMonitor::Poll(const TShellFolder* folder) {
    if (folder != nullptr) {
        folder_ = folder;
        folderClears_ = pane_->Model().ClearCount();
    }
    // The fast path: one read of the clock per folder.
    if (pumping_ || Now() < nextPump_)
        return;
    Pump();
}

void RebuildMonitor::WhileWaiting(std::string_view path) {
    // A wait that names nothing leaves what the window names (the item asked about, the folder
    // whose sizes and dates are read).
    if (folder_ == nullptr && !path.empty() && waitingFor_ != path)
        waitingFor_ = path;
    Poll(nullptr);
}

void RebuildMonitor::ReadingDetails(std::size_t read, std::size_t of, std::string_view folder) {
    readingDetails_ = true;
    detailsRead_ = read;
    detailsOf_ = of;
    waitingFor_ = folder;
    Poll(nullptr);
}

void RebuildMonitor::Pump() {
    // The walk and the namespace's waits report on the window's thread, whose loop this turns.
    Q_ASSERT(QThread::currentThread() == thread());
    pumping_ = true;
    if (!shown_ && Now() >= showAt_ && stop_ != Stop::Close)
        ShowWindow();
    if (shown_)
        UpdateWindow();
    // Until the progress window shows, eventFilter holds the user's clicks and keys until the
    // walk has ended, as a busy window leaves them queued; what this turn delivers was given
    // before the window showed too. From then on the progress window takes input and the other
    // windows get none. Either way Escape stops.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (shown_)
        holding_ = false;
    // Counted from the end of the turn, so that a slow turn is not followed by another at once.
    nextPump_ = Now() + kPumpEvery;
    pumping_ = false;
    if (stop_ != Stop::None)
        throw EStopped(StoppedText(pane_->Tree().NodeCount()).toStdString());
}

void RebuildMonitor::ShowWindow() {
    if (!progress_) {
        progress_ = std::make_unique<ProgressWindow>(window_);
        connect(progress_.get(), &ProgressWindow::stopRequested, this, [this] {
            if (stop_ == Stop::None)
                stop_ = Stop::User;
        });
    }
    shown_ = true;
    UpdateWindow();
    // The pane's busy pointer would hide that Stop can be pressed.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    progress_->show();
    progress_->raise();
    progress_->activateWindow();
}

void RebuildMonitor::UpdateWindow() {
    if (readingDetails_) {
        progress_->SetDetailsCount(detailsRead_, detailsOf_);
        progress_->SetFolder(QByteArray::fromStdString(waitingFor_));
        return;
    }
    if (activity_ == Activity::Opening)
        progress_->SetOpening();
    else
        progress_->SetCount(Listed());
    // The folder of this walk only: one that no load or wait named yet shows nothing, never the
    // path an earlier walk left there.
    if (folder_ != nullptr && folderClears_ == pane_->Model().ClearCount())
        progress_->SetFolder(QByteArray::fromStdString(folder_->ParsingPath()));
    else if (folder_ == nullptr)
        progress_->SetFolder(QByteArray::fromStdString(waitingFor_));
}

void RebuildMonitor::HideWindow() {
    if (!shown_)
        return;
    shown_ = false;
    QGuiApplication::restoreOverrideCursor();
    const bool wasActive = progress_->isActiveWindow();
    progress_->hide();
    // The main window takes the input again, as after any modal window.
    if (wasActive && window_->isVisible())
        window_->activateWindow();
}

bool RebuildMonitor::InProgressWindow(QObject* object) const {
    if (object->isWidgetType())
        return static_cast<QWidget*>(object)->window() == progress_.get();
    if (object->isWindowType())
        return static_cast<QWindow*>(object) == progress_->windowHandle();
    return false;
}

void RebuildMonitor::HoldInput(QObject* receiver, const QEvent& event) {
    held_.push_back({QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event.clone())});
}

void RebuildMonitor::ReplayHeldInput() {
    // Posted in the order given: the event loop hands them on once the handler that ran the walk
    // has returned, as it hands on input that waited in the queue. A receiver gone meanwhile
    // (a window closed) gets nothing.
    std::vector<HeldEvent> held = std::exchange(held_, {});
    for (HeldEvent& h : held)
        if (h.receiver)
            QCoreApplication::postEvent(h.receiver, h.event.release());
}

bool RebuildMonitor::IsEscape(const QEvent& event) {
    return (event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease) &&
           static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape &&
           (static_cast<const QKeyEvent&>(event).modifiers() & ~Qt::KeypadModifier) ==
               Qt::NoModifier;
}

// Installed on the application while a walk runs. The progress window is not modal in Qt's
// sense: Qt drops every close request to a window that a modal window blocks, and the main
// window's close box must work. Its input is kept from the other windows here instead.
bool RebuildMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (!running_)
        return false;
    const QEvent::Type type = event->type();
    const bool inProgress = shown_ && InProgressWindow(watched);
    if (!inProgress && IsEscape(*event)) {
        // Escape stops the walk wherever the keyboard is: in the main window as much as in the
        // progress window, and before that shows too. Taken here, it reaches nothing else.
        if (type == QEvent::KeyPress && stop_ == Stop::None)
            stop_ = Stop::User;
        return true;
    }
    if (holding_ && !inProgress) {
        if (type == QEvent::ShortcutOverride) {
            // Claimed for the key press that follows, which is held whole: no shortcut fires now.
            event->accept();
            return true;
        }
        if (IsUserInput(type)) {
            HoldInput(watched, *event);
            return true;
        }
    }
    if (type == QEvent::Close && watched == window_) {
        // The window stays until the walk has unwound, also before the progress window shows
        // (the walk's next poll, a few tens of milliseconds away, ends it); Watch then has it
        // closed, and no progress window comes.
        event->ignore();
        stop_ = Stop::Close;
        return true;
    }
    if (!shown_)
        return false;
    if (type == QEvent::WindowActivate && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() && !InProgressWindow(watched)) {
        // Another of the program's windows was activated (a click on it): the progress window
        // takes the keyboard back, so Escape still stops. Asked after this event is done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (shown_)
                    progress_->activateWindow();
            },
            Qt::QueuedConnection);
        return false;
    }
    return IsUserInput(type) && !inProgress;
}

} // namespace ravelmark
