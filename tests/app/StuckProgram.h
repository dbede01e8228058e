#pragma once

// Helpers for the real program on Xvfb while something it asked of a mount that never answers is
// still waiting: the folder tree's rows as the screen shows them, the program's share of the CPU
// (a wait must sleep, not spin), and the windows that must not come.

#include "RealProgram.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ravelmark::testing {

// Far past what the steps take, so that only a program that hangs runs into them.
inline constexpr std::chrono::seconds kStuckWindowLimit{20};
// "Exits within a few seconds": the program's end must not wait for anything stuck.
inline constexpr std::chrono::seconds kStuckExitLimit{5};

inline const std::string kMainTitle = "^Ravelmark$";
inline const std::string kProgressTitle = "^Building the list$";

// The CPU time the process has used so far (all its threads, user and system), in clock ticks;
// -1 when it cannot be read.
inline long long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks: the fields are counted after its closing one.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = -1;
    long long stime = -1;
    // Fields 3 to 15 of the line: state ... utime (14) stime (15).
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            utime = std::stoll(field);
        if (index == 15)
            stime = std::stoll(field);
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// The share of one core that the process used over `span` of wall time: near 0 for a program
// that sleeps while it waits, near 1 for one that spins.
inline double CpuShareOver(pid_t pid, std::chrono::milliseconds span) {
    const long long before = CpuTicks(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    const long long after = CpuTicks(pid);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (before < 0 || after < 0)
        return 1.0;
    return static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
}

// The vertical centres, on the screen, of rows as drawn in a column of the screen: bands of
// lines that hold anything darker than `ink` (a grey level).
inline std::vector<int> RowCentres(const QRect& column, int ink) {
    const QImage image =
        QGuiApplication::primaryScreen()
            ->grabWindow(0, column.x(), column.y(), column.width(), column.height())
            .toImage();
    std::vector<int> centres;
    int bandStart = -1;
    for (int y = 0; y <= image.height(); ++y) {
        bool inked = false;
        for (int x = 0; y < image.height() && x < image.width() && !inked; ++x)
            inked = qGray(image.pixel(x, y)) < ink;
        if (inked && bandStart < 0)
            bandStart = y;
        if (!inked && bandStart >= 0) {
            centres.push_back(column.y() + (bandStart + y - 1) / 2);
            bandStart = -1;
        }
    }
    return centres;
}

// The folder tree's rows: the column where their texts stand, right of the branch lines and
// buttons of the first two levels (the folder tree is at 0,29 in the main window, 173 x 472);
// anything but the background counts.
inline std::vector<int> FolderTreeRowCentres(QPoint mainWindow) {
    return RowCentres(QRect(mainWindow + QPoint(34, 29 + 2), QSize(130, 400)), 200);
}

// Whether no new visible window whose title matches `pattern` showed within `span`.
inline bool NoNewWindowWithin(const std::string& pattern, std::chrono::milliseconds span,
                              const std::vector<unsigned long>& known) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        for (unsigned long window : VisibleWindows(pattern))
            if (std::find(known.begin(), known.end(), window) == known.end())
                return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The progress window's Stop button: 75 x 23, centred at the foot of the 420 x 96 window, 12
// from its edge.
inline QPoint StopButtonOf(unsigned long progress) {
    return GeometryOf(progress).topLeft() + QPoint(210, 96 - 12 - 11);
}

} // namespace ravelmark::testing
