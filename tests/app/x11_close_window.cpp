/*
 * Sends ClientMessage events to another program's window over X11. Each call opens its own display
 * connection and closes it before returning, so the only thing kept between calls is the counter
 * that numbers the pings. The close request is sent without waiting for its effect, while the ping
 * stays connected until its reply arrives or the time is up.
 */
#include "x11_close_window.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

bool SendDeleteWindow(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display); // flushes the request
    return true;
}

bool AnswersPing(unsigned long window, int milliseconds) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const Window root = DefaultRootWindow(display);
    // The reply goes to the root window for the clients that select its structure notifications
    // (Qt sends it with StructureNotifyMask | SubstructureRedirectMask); selecting the notify mask
    // alone redirects nothing.
    XSelectInput(display, root, StructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // A stamp of this ping's own, so that a late reply to an earlier one does not count.
    static long serial = 1000;
    const long stamp = ++serial;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    bool answered = false;
    while (!answered) {
        // Drained before each poll, because events Xlib has already read into its queue no longer
        // make the socket readable.
        while (!answered && XPending(display) > 0) {
            XEvent reply{};
            XNextEvent(display, &reply);
            // Selecting structure notifications on the root also brings unrelated events, so the
            // reply must match in type, window, both atoms and stamp.
            answered = reply.type == ClientMessage && reply.xclient.window == root &&
                       reply.xclient.message_type == protocols &&
                       static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                       reply.xclient.data.l[1] == stamp;
        }
        // Recomputed on every round, so unrelated events cannot prolong the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (answered || left.count() <= 0)
            break;
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        ::poll(&wait, 1, static_cast<int>(left.count()));
    }
    XCloseDisplay(display);
    return answered;
}
