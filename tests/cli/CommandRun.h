#pragma once

// Runs ravelmark-list (or any program) as a shell would start it, with its standard output and
// error read back, and optionally a signal sent to it while it runs.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace ravelmark::testing {

struct CommandResult {
    int status = -1; // the exit status; -1 when a signal ended it
    int signal = 0;  // the signal that ended it
    std::string out;
    std::string err;
    std::chrono::milliseconds signalToEnd{0}; // from the signal sent until it ended
};

struct CommandOptions {
    // Sent once this long after the start, or once standard error holds `signalWhenErr`.
    int signal = 0;
    std::chrono::milliseconds signalAfter{0};
    std::string signalWhenErr;
    // Standard output goes to a pipe that nobody reads (a reader that stopped reading).
    bool stallOutput = false;
    // Standard output goes to this file instead of being read back.
    std::string outputPath;
    // The working directory it starts in (empty: the test's own).
    std::string cwd;
    // A limit on the size of the files it writes (0: none), standing in for a full disk: a
    // write past it fails with EFBIG (SIGXFSZ is ignored).
    rlim_t fileSizeLimit = 0;
    // The whole run may take this long; then it is killed and the result says so.
    std::chrono::milliseconds limit{60000};
};

inline CommandResult RunCommand(const std::vector<std::string>& argv,
                                const CommandOptions& options = {}) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        int out = outPipe[1];
        if (!options.outputPath.empty())
            out = ::open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
            ::_exit(126);
        if (options.fileSizeLimit != 0) {
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            ::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(errPipe[1], 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    CommandResult result;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    Clock::time_point signalled{};
    bool sent = false;
    bool outOpen = !options.stallOutput;
    bool errOpen = true;
    char buffer[65536];
    while (outOpen || errOpen) {
        const auto now = Clock::now();
        if (options.signal != 0 && !sent &&
            ((options.signalWhenErr.empty() && now - start >= options.signalAfter) ||
             (!options.signalWhenErr.empty() &&
              result.err.find(options.signalWhenErr) != std::string::npos))) {
            ::kill(child, options.signal);
            signalled = now;
            sent = true;
        }
        if (now - start > options.limit) {
            ::kill(child, SIGKILL);
            result.err += "<killed: ran too long>";
            break;
        }
        pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        if (!errOpen)
            fds[1].fd = -1;
        ::poll(fds, 2, 10);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0)
                (i == 0 ? outOpen : errOpen) = false;
            else
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (sent)
        result.signalToEnd =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace ravelmark::testing
