#pragma once

// Asks a top-level window to close the way a window manager does: a WM_DELETE_WINDOW client
// message. Kept apart from the tests because Xlib's headers define macros that clash with theirs.

// Returns false when the display cannot be opened.
bool SendDeleteWindow(unsigned long window);

// Sends `window` a _NET_WM_PING, as a window manager does to learn whether a program still
// answers, and waits up to `milliseconds` for the reply, which the program's event loop sends to
// the root window. False when no reply came in time (the window's thread is held) or the display
// cannot be opened.
bool AnswersPing(unsigned long window, int milliseconds);
