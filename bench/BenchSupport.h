#pragma once

// What the benchmark's parent and its children share: the clock, the process's own memory and
// CPU figures, running a program to completion, and an X server of the benchmark's own.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ravelmark::bench {

using Clock = std::chrono::steady_clock;

[[nodiscard]] double Seconds(Clock::time_point from, Clock::time_point to);

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when it is not there.
[[nodiscard]] long StatusKb(const char* field);

// User plus system CPU time of this whole process (every thread), in seconds.
[[nodiscard]] double ProcessCpuSeconds();

// User plus system CPU time of another process, from /proc/<pid>/stat (clock-tick resolution).
[[nodiscard]] double OtherProcessCpuSeconds(pid_t pid);

struct ProcessResult {
    double wall = 0;    // seconds
    double cpu = 0;     // the child's user plus system time, seconds
    long peakKb = 0;    // the child's peak resident memory
    std::string output; // what the child printed
};

// Runs argv to its end with its standard output to `out` (or captured when out is empty).
// Throws when it cannot start or ends with a failure.
ProcessResult Run(const std::vector<std::string>& argv, const std::string& out);

// Qt warns without a runtime directory; one of the benchmark's own stands in when none is set.
void EnsureRuntimeDirectory();

[[nodiscard]] double Median(std::vector<double> values);

[[nodiscard]] std::size_t CountLines(const std::string& path);

// An Xvfb started for the benchmark and ended with it (also when the benchmark is killed).
// An empty display lets the server take the first free display number.
class XServer {
public:
    XServer(const std::string& display, const std::string& logPath);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    [[nodiscard]] const std::string& Display() const noexcept { return display_; }
    [[nodiscard]] pid_t Pid() const noexcept { return pid_; }

private:
    std::string display_; // ":N"
    pid_t pid_ = -1;
};

} // namespace ravelmark::bench
