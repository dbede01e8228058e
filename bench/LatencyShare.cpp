/*
 * Runs the ravelmark_latencyfs program as a child process and gives the benchmark a delayed mount
 * of a folder for as long as the object lives. The constructor checks what is needed, forks the
 * server and polls the mount table until the mount shows up; on a failure it handles, it leaves
 * the cause in reason_. Unmount goes from a polite unmount to signals, and reaps the child.
 * server_ holds the child's process number while there is one to end, and -1 afterwards.
 */
#include "LatencyShare.h"

#include "BenchSupport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ravelmark::bench {

namespace {

// Waits up to `ms` for the process to end; true when it has (and is reaped).
bool WaitEnd(pid_t pid, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // The test comes before the time check, so even a wait of 0 ms looks once.
    do {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < deadline);
    return false;
}

// True only if the program ran and exited with 0. A program that cannot be started gives 127, and
// a failed fork gives false without waiting.
bool RunQuietly(const std::vector<std::string>& argv) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

// Compares the text exactly, so the path must be written as the kernel lists it: absolute and
// without a slash at the end.
bool IsMountPoint(const std::string& path) {
    // The mount table, not stat: a stat of the mount point would wait for its server.
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        // Spaces and the like are written as octal escapes there.
        std::string unescaped;
        for (std::size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size()) {
                // Three octal digits follow the backslash: "\040" is 32, a space, so "/mnt/a\040b"
                // becomes "/mnt/a b". The loop's own step passes the backslash, the 3 below the
                // digits.
                unescaped += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                unescaped += point[i];
            }
        }
        if (unescaped == path)
            return true;
    }
    return false;
}

LatencyShare::LatencyShare(const std::string& source, const std::string& mountPoint,
                           double delayMs, double cacheMs)
    : mountPoint_(mountPoint) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string server = (self.parent_path() / "ravelmark_latencyfs").string();
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        reason_ = std::string("/dev/fuse: ") + std::strerror(errno);
        return;
    }
    if (::access(server.c_str(), X_OK) != 0) {
        reason_ = "no ravelmark_latencyfs beside the benchmark (built without libfuse3?)";
        return;
    }
    std::filesystem::create_directories(mountPoint_);
    char delay[32], cache[32];
    std::snprintf(delay, sizeof delay, "%g", delayMs);
    std::snprintf(cache, sizeof cache, "%g", cacheMs);
    // Beside the mount point, not in it, where the mount would cover it. It receives the server's
    // output, from which a failure is explained below.
    const std::string log = mountPoint_ + ".log";
    // Taken before the fork, for the child to compare with.
    const pid_t parent = ::getpid();
    server_ = ::fork();
    if (server_ < 0) {
        reason_ = "fork failed";
        return;
    }
    if (server_ == 0) {
        // In the foreground, so that it ends with the benchmark however that ends, and
        // unmounts on the way.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the benchmark ended before prctl took effect, no signal would come; the changed
        // parent shows this.
        if (::getppid() != parent)
            ::_exit(1);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::execl(server.c_str(), server.c_str(), "--foreground", "--delay-ms", delay,
                "--cache-ms", cache, source.c_str(), mountPoint_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!IsMountPoint(mountPoint_)) {
        int status = 0;
        // The server ended before the mount appeared. It is reaped by this call, so server_ is
        // reset to keep Unmount from signalling a number that may belong to another process.
        if (::waitpid(server_, &status, WNOHANG) == server_) {
            server_ = -1;
            std::ifstream said(log);
            std::string why;
            std::getline(said, why);
            reason_ = "the mount failed" + (why.empty() ? std::string() : ": " + why);
            return;
        }
        // The server still runs here, so it has to be ended as well.
        if (Clock::now() > deadline) {
            reason_ = "the share was not mounted within 10 s";
            Unmount();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

LatencyShare::~LatencyShare() {
    Unmount();
}

void LatencyShare::Unmount() {
    // Also keeps -1 away from kill, which would take it as every process that may be signalled.
    if (server_ <= 0)
        return;
    // fusermount3 -u ends the server's loop; SIGTERM does the same where fusermount3 fails.
    if (!RunQuietly({"fusermount3", "-u", mountPoint_}) || !WaitEnd(server_, 5000)) {
        ::kill(server_, SIGTERM);
        // Each polite step has 5 seconds. SIGKILL cannot be ignored, so the wait after it has no
        // limit.
        if (!WaitEnd(server_, 5000)) {
            ::kill(server_, SIGKILL);
            ::waitpid(server_, nullptr, 0);
            // A killed server cannot remove its own mount; -z detaches it even while something
            // still uses it.
            RunQuietly({"fusermount3", "-u", "-z", mountPoint_});
        }
    }
    server_ = -1;
}

} // namespace ravelmark::bench
