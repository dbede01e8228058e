#pragma once

// The real program on an X server, worked from outside as a user works it: started in a home of
// the test's choosing, its windows found by their titles with xdotool, placed with xwininfo, and
// given the X server's own pointer and keys. Every wait is bounded, and a program still running
// when the test is over is killed, so a program that hangs fails its test instead of hanging it.

#include <QPoint>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ravelmark::testing {

// The standard output of a shell command line (xdotool, xwininfo), or nothing on failure.
inline std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        output += buffer.data();
    pclose(pipe);
    return output;
}

// The program with `home` as its home: the variables that would point it elsewhere are left
// out, the rest of the test's environment (the display, the locale) passes on. With no home
// given, the test's environment passes on whole. `arguments` follow the program's name.
class RealProgram {
public:
    explicit RealProgram(const std::string& home, std::vector<std::string> arguments = {}) {
        std::vector<std::string> variables;
        for (char** at = environ; *at != nullptr; ++at) {
            const std::string variable = *at;
            if (home.empty() ||
                (!variable.starts_with("HOME=") && !variable.starts_with("XDG_CONFIG_HOME=") &&
                 !variable.starts_with("XDG_DATA_HOME=") &&
                 !variable.starts_with("XDG_CACHE_HOME=")))
                variables.push_back(variable);
        }
        if (!home.empty())
            variables.push_back("HOME=" + home);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(RAVELMARK_PROGRAM)};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, RAVELMARK_PROGRAM, nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
    }
    ~RealProgram() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    [[nodiscard]] bool Started() const { return pid_ > 0; }
    [[nodiscard]] pid_t Pid() const { return pid_; }

    // The exit code once the program has ended within the time given (255 for a signal).
    std::optional<int> WaitForExit(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : 255;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// The visible windows whose titles match `pattern` (an extended regular expression), now.
inline std::vector<unsigned long> VisibleWindows(const std::string& pattern) {
    std::istringstream ids(Output("xdotool search --onlyvisible --name '" + pattern + "'"));
    std::vector<unsigned long> windows;
    for (unsigned long id = 0; ids >> id;)
        windows.push_back(id);
    return windows;
}

// A visible window whose title matches `pattern` and that is not one of `known`, looked for every
// 20 ms (xdotool's own --sync looks only twice a second) for up to `limit`; 0 when none came.
inline unsigned long WaitForWindow(const std::string& pattern, std::chrono::seconds limit,
                                   const std::vector<unsigned long>& known = {}) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        for (unsigned long window : VisibleWindows(pattern))
            if (std::find(known.begin(), known.end(), window) == known.end())
                return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Whether `window` stopped being visible within `limit`.
inline bool WaitUntilHidden(unsigned long window, const std::string& pattern,
                            std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<unsigned long> shown = VisibleWindows(pattern);
        if (std::find(shown.begin(), shown.end(), window) == shown.end())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The window's place on the screen and its size; an empty rectangle when they cannot be learned.
inline QRect GeometryOf(unsigned long window) {
    const std::string info = Output("xwininfo -id " + std::to_string(window));
    const auto field = [&](const char* pattern) {
        std::smatch match;
        return std::regex_search(info, match, std::regex(pattern)) ? std::stoi(match[1]) : -1;
    };
    const int width = field("Width: (\\d+)");
    const int height = field("Height: (\\d+)");
    if (width <= 0 || height <= 0)
        return {};
    return {field("Absolute upper-left X: +(-?\\d+)"), field("Absolute upper-left Y: +(-?\\d+)"),
            width, height};
}

// Moves the X server's pointer to `at` and clicks the left button there, `times` in a row (a
// double or triple click).
inline void ClickAt(QPoint at, int times = 1) {
    Output("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
           " click --repeat " + std::to_string(times) + " --delay 60 1");
}

// xdotool's steps for a drag with the left button from one point of the screen to another: the
// press, a move past the drag distance, a pause while the drag starts, the move over the target
// and the release.
inline QStringList DragSteps(QPoint from, QPoint to) {
    const auto moveTo = [](QPoint at) {
        return QStringList{QStringLiteral("mousemove"), QStringLiteral("--sync"),
                           QString::number(at.x()), QString::number(at.y())};
    };
    return moveTo(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
           moveTo(from + QPoint(0, 10)) + moveTo(from + QPoint(0, 30)) +
           QStringList{QStringLiteral("sleep"), QStringLiteral("0.5")} +
           moveTo(to + QPoint(-12, -6)) + moveTo(to) +
           QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
}

// Drags with the X server's pointer; returns when the button is released.
inline void Drag(QPoint from, QPoint to) {
    Output("xdotool " + DragSteps(from, to).join(u' ').toStdString());
}

} // namespace ravelmark::testing
