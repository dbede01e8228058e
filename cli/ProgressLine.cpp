/*
 * Draws a status line over itself, paced by next_, which Due tests and Show moves on; shown_ tells
 * Erase whether there is a line to take away.
 */
#include "ProgressLine.h"

#include "ProgramText.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace ravelmark::cli {

ProgressLine::ProgressLine(int fd)
    : fd_(fd), terminal_(isatty(fd) == 1), next_(Clock::now() + kFirst) {}

ProgressLine::~ProgressLine() {
    Erase();
}

bool ProgressLine::Due() const noexcept {
    return terminal_ && Clock::now() >= next_;
}

void ProgressLine::Show(std::size_t items, std::string_view folder) {
    // Kept even when it is too early to draw, so a later call with an empty folder can show it.
    if (!folder.empty())
        folder_.assign(folder);
    if (!Due())
        return;
    next_ = Clock::now() + kInterval;
    std::size_t width = 80;
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        width = size.ws_col;
    // One column short of the width: a line that fills it would wrap on some terminals.
    line_ = "\r" + std::to_string(items) + " items, reading ";
    // The leading "\r" takes no column: with 12 items and width 80, 79 - 18 leaves 61.
    const std::size_t room = width - 1 > line_.size() - 1 ? width - 1 - (line_.size() - 1) : 0;
    AppendShown(line_, folder_, room);
    line_.append("\x1b[K");
    WriteAll(fd_, line_);
    shown_ = true;
}

void ProgressLine::Erase() {
    if (!shown_)
        return;
    WriteAll(fd_, "\r\x1b[K");
    shown_ = false;
}

} // namespace ravelmark::cli
