/*
 * Runs other programs and reads what they and this process cost from Linux's own accounting:
 * /proc, getrusage and wait4. Run starts a program, waits for its end and returns its times and
 * peak memory, with its output if that is captured. XServer keeps one Xvfb for as long as the
 * object lives. Both fork and then exec, and a child whose exec fails leaves through _exit, so it
 * does not run the parent's exit handlers or flush its copied buffers.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ravelmark::bench {

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        // field includes its colon, so n + 1 also skips the tab after it. From "VmRSS:", a tab and
        // "5120 kB", atol reads 5120 and stops at the unit.
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    }
    return 0;
}

namespace {
double TimeSeconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}
} // namespace

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return TimeSeconds(usage.ru_utime) + TimeSeconds(usage.ru_stime);
}

// Gives 0 when the process is gone, as the text is then empty. With 100 clock ticks a second, a
// utime of 250 and a stime of 50 give 3.0 seconds.
double OtherProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces; the fields after it are plain numbers,
    // utime and stime being the 12th and 13th of them.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12)
            utime = std::stoull(field);
        if (i == 13)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

ProcessResult Run(const std::vector<std::string>& argv, const std::string& out) {
    int pipeFd[2] = {-1, -1};
    if (out.empty() && pipe2(pipeFd, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // The programs before this one left their listings unwritten in the page cache. Our save
    // syncs its file, and on ext4 (data=ordered) that commit writes theirs too: each program
    // starts with nobody else's writes pending.
    ::sync();
    // Taken after the sync, so that the flush is not counted, and before the fork, so that
    // starting the program is.
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork");
    if (child == 0) {
        const int fd =
            out.empty() ? pipeFd[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ProcessResult result;
    if (out.empty()) {
        // The parent's copy of the write end has to go, or read would never see the end of the
        // output. Reading comes before wait4 because a child that fills the pipe would block and
        // never end.
        close(pipeFd[1]);
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipeFd[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, static_cast<std::size_t>(got));
        close(pipeFd[0]);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where getrusage with RUSAGE_CHILDREN would add in
    // the earlier ones.
    wait4(child, &status, 0, &usage);
    result.wall = Seconds(start, Clock::now());
    result.cpu = TimeSeconds(usage.ru_utime) + TimeSeconds(usage.ru_stime);
    result.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + argv[0] + (argv.size() > 1 ? " " + argv[1] : ""));
    return result;
}

void EnsureRuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0')
        return;
    const std::string path = "/tmp/ravelmark-bench-runtime-" + std::to_string(getuid());
    ::mkdir(path.c_str(), 0700);
    // Overwrites, because the variable may exist with an empty value.
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}

// Takes the element at index size / 2 after sorting: the third smallest of five, and the upper of
// the middle two for an even count, so 1, 2, 3, 4 gives 3. An empty list gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::size_t CountLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

XServer::XServer(const std::string& display, const std::string& logPath) {
    // The server writes its display number to this pipe once it accepts clients.
    int ready[2] = {-1, -1};
    if (pipe2(ready, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork");
    if (pid_ == 0) {
        // Ended with the benchmark, however the benchmark ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl took effect, its death signal would never come; a
        // changed parent id shows that this happened.
        if (getppid() != parent)
            _exit(1);
        fcntl(ready[1], F_SETFD, 0); // handed to the server
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        const std::string fd = std::to_string(ready[1]);
        std::vector<std::string> argv = {"Xvfb"};
        if (!display.empty())
            argv.push_back(display);
        for (const char* a : {"-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                              "tcp", "-noreset"})
            argv.emplace_back(a);
        std::vector<char*> args;
        // The pointers are taken only once argv is complete, as growing it could move its strings.
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // With the parent's write end closed, read returns 0 if the server ends early, so the wait
    // need not last until the deadline.
    close(ready[1]);
    std::string number;
    pollfd waiting{ready[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces, so it counts only once its newline is there. poll gives up
    // after 200 ms at a time to let the deadline be checked.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        if (poll(&waiting, 1, 200) <= 0)
            continue;
        char buffer[32];
        const ssize_t got = read(ready[0], buffer, sizeof buffer);
        if (got <= 0)
            break; // the server ended before it was ready
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        // The destructor does not run for an object whose constructor throws, so the server is
        // ended and reaped here.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start (see " + logPath + ")");
    }
    display_ = number.substr(0, number.find('\n'));
    display_.insert(display_.begin(), ':');
}

XServer::~XServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

} // namespace ravelmark::bench
