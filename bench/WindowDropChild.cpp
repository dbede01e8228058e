// The half of the benchmark that times what a user waits for: the real main window on an X
// server, a folder dragged with real mouse events from the folder tree onto the list pane, and
// the time from the button's release until the pane is drawn, then the save.
//
// The mouse is moved by xdotool (XTest), so the press, the motion and the release reach the
// program as the X server's own input events, and the drop runs through Qt's drag loop exactly
// as it does for a user. xdotool runs beside the event loop; the program's side is watched from
// inside: the release as the X event arrives, the drop handler's return, the pane's first paint
// after it, and the loop falling idle with the server caught up.

#include "BenchChildren.h"
#include "BenchSupport.h"

#include "Application.h"
#include "Edit.h"
#include "FolderTree.h"
#include "ListingFile.h"
#include "MainWindow.h"
#include "ShellTreeView.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

namespace ravelmark::bench {

namespace {

constexpr std::uint8_t kXInputKeyPress = 2;      // XI_KeyPress
constexpr std::uint8_t kXInputButtonRelease = 5; // XI_ButtonRelease

// Ends the run at once: a drag that went wrong may hold Qt's drag loop, which only a release
// ends, and the pointer grab with it.
[[noreturn]] void Fail(const QString& why) {
    std::fprintf(stderr, "ravelmark_bench: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

// Runs the event loop for `ms` milliseconds.
void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        Pump(10);
    }
    return true;
}

// A key press as the X server delivers it: core events, or XInput 2 where Qt takes keys so.
bool IsKeyPress(const xcb_generic_event_t* event, std::uint8_t xinput) {
    const std::uint8_t kind = event->response_type & 0x7f;
    if (kind == XCB_KEY_PRESS)
        return true;
    if (kind != XCB_GE_GENERIC || xinput == 0)
        return false;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    return generic->extension == xinput && generic->event_type == kXInputKeyPress;
}

// A point of a widget in the X server's screen coordinates.
QPoint ScreenPoint(QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    const qreal ratio = widget->window()->windowHandle()->devicePixelRatio();
    return {qRound(global.x() * ratio), qRound(global.y() * ratio)};
}

// Waits until the X server has handled every request sent so far: what was drawn is on the
// screen.
void RoundTrip(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

std::uint8_t ExtensionOpcode(xcb_connection_t* connection, const char* name) {
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
        connection,
        xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const std::uint8_t opcode = reply != nullptr && reply->present ? reply->major_opcode : 0;
    std::free(reply);
    return opcode;
}

// One drop followed from the release of the button to the pane drawn and the loop idle.
class DropWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    DropWatch(xcb_connection_t* connection, pid_t server, QWidget* pane)
        : connection_(connection), server_(server), pane_(pane),
          xinput_(ExtensionOpcode(connection, "XInputExtension")) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        pane_->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &DropWatch::LoopIdle);
    }
    ~DropWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    DropWatch(const DropWatch&) = delete;
    DropWatch& operator=(const DropWatch&) = delete;

    // Qt takes the pointer's input through XInput 2 where the server has it, and through core
    // events during a drag's pointer grab: a release of either kind ends the drag.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (state_ != State::Dragging || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        bool release = kind == XCB_BUTTON_RELEASE;
        if (kind == XCB_GE_GENERIC && xinput_ != 0) {
            const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
            release = generic->extension == xinput_ && generic->event_type == kXInputButtonRelease;
        }
        if (release) {
            released = Clock::now();
            cpuAtRelease = ProcessCpuSeconds();
            serverCpuAtRelease = OtherProcessCpuSeconds(server_);
            state_ = State::Released;
        }
        return false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == pane_ && event->type() == QEvent::Paint && state_ == State::Handled) {
            firstPaint = Clock::now();
            state_ = State::Painted;
        }
        return QObject::eventFilter(watched, event);
    }

    void DragRunning() {
        if (state_ == State::Waiting)
            state_ = State::Dragging;
    }

    // After the drop handler has returned.
    void DropHandled() {
        if (state_ == State::Dragging)
            Fail(QStringLiteral("a drop without a release seen"));
        if (state_ == State::Released) {
            handled = Clock::now();
            state_ = State::Handled;
        }
    }

    std::function<void()> onDrawn;
    Clock::time_point released, handled, firstPaint, drawn;
    double cpuAtRelease = 0, cpuAtDrawn = 0;
    double serverCpuAtRelease = 0, serverCpuAtDrawn = 0;

private:
    enum class State { Waiting, Dragging, Released, Handled, Painted, Drawn };

    // The pane has painted since the drop and nothing is left to do: the loop is about to wait.
    void LoopIdle() {
        // The drag is over, and nothing was dropped on the pane.
        if (state_ == State::Released && TShellTreeView::DragSource() == nullptr)
            Fail(QStringLiteral("the release dropped nothing on the list pane"));
        if (state_ != State::Painted)
            return;
        RoundTrip(connection_);
        drawn = Clock::now();
        cpuAtDrawn = ProcessCpuSeconds();
        serverCpuAtDrawn = OtherProcessCpuSeconds(server_);
        state_ = State::Drawn;
        if (onDrawn)
            onDrawn();
    }

    xcb_connection_t* connection_;
    pid_t server_;
    QWidget* pane_;
    std::uint8_t xinput_;
    State state_ = State::Waiting;
};

// One key press followed from its arrival as an X event to the pane painted after it and the
// loop idle with the server caught up: what a user waits for after pressing the key.
class KeyWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    KeyWatch(xcb_connection_t* connection, QWidget* pane)
        : connection_(connection), pane_(pane),
          xinput_(ExtensionOpcode(connection, "XInputExtension")) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        pane_->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &KeyWatch::LoopIdle);
    }
    ~KeyWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (state_ == State::Waiting && type == "xcb_generic_event_t" &&
            IsKeyPress(static_cast<const xcb_generic_event_t*>(message), xinput_)) {
            pressed = Clock::now();
            state_ = State::Pressed;
        }
        return false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == pane_ && event->type() == QEvent::Paint && state_ == State::Pressed)
            state_ = State::Painted;
        return QObject::eventFilter(watched, event);
    }

    std::function<void()> onDrawn;
    Clock::time_point pressed, drawn;

private:
    enum class State { Waiting, Pressed, Painted, Drawn };

    void LoopIdle() {
        if (state_ != State::Painted)
            return;
        RoundTrip(connection_);
        drawn = Clock::now();
        state_ = State::Drawn;
        if (onDrawn)
            onDrawn();
    }

    xcb_connection_t* connection_;
    QWidget* pane_;
    std::uint8_t xinput_;
    State state_ = State::Waiting;
};

// xdotool run beside the event loop; a failure to run it ends the measurement.
class Mouse {
public:
    Mouse() = default;
    ~Mouse() {
        for (auto& process : processes_)
            process->waitForFinished(5000);
    }
    Mouse(const Mouse&) = delete;
    Mouse& operator=(const Mouse&) = delete;

    void Do(const QStringList& steps) {
        auto& process = processes_.emplace_back(std::make_unique<QProcess>());
        QProcess* p = process.get();
        QObject::connect(p, &QProcess::finished, p, [p](int code, QProcess::ExitStatus s) {
            if (code != 0 || s != QProcess::NormalExit)
                Fail(QStringLiteral("xdotool failed: ") + QString::fromLocal8Bit(p->readAll()));
        });
        QObject::connect(p, &QProcess::errorOccurred, p, [](QProcess::ProcessError) {
            Fail(QStringLiteral("xdotool cannot be run"));
        });
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral("xdotool"), steps);
    }

    static QStringList MoveTo(QPoint at) {
        return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                QString::number(at.y())};
    }

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace

int WindowDropChild(const WindowDropRequest& request) {
    // The program as a user starts it on that display, with the home the benchmark made.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", request.display.c_str(), 1);
    setenv("HOME", request.home.c_str(), 1);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(variable);
    EnsureRuntimeDirectory();
    int argc = 1;
    char name[] = "ravelmark";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        Fail(QStringLiteral("not on an X server"));
    InitialiseApplicationObject();
    ProgramWindows windows;
    windows.CreateForm1();
    windows.CreateForm2();
    windows.CreateForm3();
    Form1->mask1->setText(QString::number(request.depth));
    Form1->Show();
    if (!WaitFor([] { return Form1->windowHandle()->isExposed() && Form1->isActiveWindow(); },
                 10000))
        Fail(QStringLiteral("the main window did not show"));

    // The folder's entry on the desktop, in the folder tree, with the desktop opened as a user
    // opens it.
    TShellTreeView* folders = Form1->tv1;
    FolderTree& tree = folders->Tree();
    tree.Expand(tree.TopNode());
    NodeId node = kNoNode;
    for (NodeId child = tree.FirstChild(tree.TopNode()); child != kNoNode;
         child = tree.NextSibling(child))
        if (tree.Text(child) == request.linkName)
            node = child;
    if (node == kNoNode)
        Fail(QStringLiteral("no \"%1\" on the desktop")
                 .arg(QString::fromStdString(request.linkName)));
    folders->scrollTo(folders->IndexOf(node));
    Pump(300); // laid out, drawn, and idle
    TShellTreeView* pane = Form1->tv2;
    const QPoint from =
        ScreenPoint(folders->viewport(), folders->visualRect(folders->IndexOf(node)).center());
    const QPoint to = ScreenPoint(pane->viewport(), pane->viewport()->rect().center());

    // The idle window's memory; the peak is counted from here on.
    const long idleKb = StatusKb("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";

    QEventLoop loop;
    DropWatch watch(x11->connection(), request.serverPid, pane->viewport());
    watch.onDrawn = [&] { loop.quit(); };
    const auto drop = pane->OnDragDrop;
    pane->OnDragDrop = [&](TShellTreeView* sender, QObject* source, int x, int y) {
        drop(sender, source, x, y);
        watch.DropHandled();
    };
    Mouse mouse;
    // Pressed on the folder's row and moved past the drag distance: the folder tree starts the
    // drag, and its loop runs until the release.
    mouse.Do(Mouse::MoveTo(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
             Mouse::MoveTo(from + QPoint(0, 10)) + Mouse::MoveTo(from + QPoint(0, 30)));
    // Once it runs, over the pane and released there.
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (TShellTreeView::DragSource() == nullptr) {
            if (++polls == 1000)
                Fail(QStringLiteral("the drag did not start"));
            return;
        }
        poll.stop();
        watch.DragRunning();
        mouse.Do(Mouse::MoveTo(to + QPoint(-12, -6)) + Mouse::MoveTo(to) +
                 QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
    });
    poll.start(20);
    QTimer::singleShot(600000, &loop, [] { Fail(QStringLiteral("no drawn pane in time")); });
    loop.exec();
    pane->OnDragDrop = drop;
    const long peakKb = StatusKb("VmHWM:");

    // The listing as "Save list" writes it, without the dialog.
    const auto saveStart = Clock::now();
    WriteListingFile(pane->Tree(), QString::fromStdString(request.out));
    const auto saved = Clock::now();
    const double cpuSaved = ProcessCpuSeconds();

    // The End key in the pane, pressed as a user presses it: the pane jumps to its last row.
    pane->setFocus(Qt::OtherFocusReason);
    Pump(300);
    QEventLoop keyLoop;
    KeyWatch key(x11->connection(), pane->viewport());
    key.onDrawn = [&] { keyLoop.quit(); };
    Mouse keyboard;
    keyboard.Do({QStringLiteral("key"), QStringLiteral("End")});
    QTimer::singleShot(60000, &keyLoop, [] { Fail(QStringLiteral("no pane drawn after End")); });
    keyLoop.exec();
    if (pane->RowOf(Form1->tv2->Tree().Selected()) != pane->RowCount() - 1)
        Fail(QStringLiteral("End did not reach the last row"));

    std::printf("%.6f %.6f %.6f %.6f %.6f %.6f %.6f %zu %ld %ld %.6f\n",
                Seconds(watch.released, watch.drawn), Seconds(watch.released, watch.handled),
                Seconds(watch.released, watch.firstPaint), watch.cpuAtDrawn - watch.cpuAtRelease,
                watch.serverCpuAtDrawn - watch.serverCpuAtRelease, Seconds(saveStart, saved),
                cpuSaved - watch.cpuAtRelease, pane->Tree().NodeCount(), idleKb, peakKb,
                Seconds(key.pressed, key.drawn));
    return 0;
}

} // namespace ravelmark::bench
