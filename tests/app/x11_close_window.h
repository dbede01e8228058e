#pragma once

// Asks a top-level window to close the way a window manager does: a WM_DELETE_WINDOW client
// message. Kept apart from the tests because Xlib's headers define macros that clash with theirs.

// Returns false when the display cannot be opened.
bool SendDeleteWindow(unsigned long window);
