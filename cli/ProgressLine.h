#pragma once

// The one-line progress a long listing shows on a terminal: how many items so far and the
// folder being read, written to standard error over itself, first after half a second, at most
// ten times a second, and erased at the end. Nothing is shown when standard error is not a
// terminal, so logs and pipes get only the messages.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace ravelmark::cli {

class ProgressLine {
public:
    // `fd`: where the line goes; shown only when it is a terminal.
    explicit ProgressLine(int fd = 2);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Whether it is time to draw again; cheap, so it can be asked for every folder.
    [[nodiscard]] bool Due() const noexcept;
    // Draws the line; `folder` holds the folder's path bytes ("" keeps the last one).
    void Show(std::size_t items, std::string_view folder);
    // Takes the line away (before a message, and at the end).
    void Erase();

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFirst{500};
    static constexpr std::chrono::milliseconds kInterval{100};

    int fd_;
    bool terminal_;
    bool shown_ = false;
    Clock::time_point next_;
    std::string folder_;
    std::string line_;
};

} // namespace ravelmark::cli
