// ravelmark_latencyfs: mounts a folder read-only at another place and answers every request of
// the mount only after a delay, as a share across a network does (see LatencyFs.h).
//
//   ravelmark_latencyfs [--delay-ms MS] [--cache-ms MS] [--log FILE] [--foreground] SOURCE
//                       MOUNTPOINT
//
// Without --foreground it returns once the mount is in place and serves it in the background.
// `fusermount3 -u MOUNTPOINT` ends it, as do SIGTERM and SIGINT.

#include "LatencyFs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <unistd.h>

using ravelmark::latencyfs::LatencyFs;

namespace {

constexpr const char* kUsage =
    "Usage: ravelmark_latencyfs [OPTION]... SOURCE MOUNTPOINT\n"
    "Mount the folder SOURCE read-only at MOUNTPOINT, answering every request after a delay.\n"
    "\n"
    "  -d, --delay-ms=MS   answer each request MS milliseconds after it arrived (default 1;\n"
    "                      fractions allowed; 0 answers at once)\n"
    "  -c, --cache-ms=MS   let the kernel keep names and attributes for MS milliseconds\n"
    "                      (default 0: every step of every path is a request)\n"
    "  -l, --log=FILE      write one line per lookup and per opened folder to FILE:\n"
    "                      \"lookup PATH\" or \"opendir PATH\", PATH below the mount's top,\n"
    "                      with \\ and a line feed in names written as \\\\ and \\n\n"
    "  -f, --foreground    stay in the foreground (otherwise return once mounted)\n"
    "  -h, --help          show this help and exit\n"
    "\n"
    "Unmount with: fusermount3 -u MOUNTPOINT\n";

[[noreturn]] void UsageError(const char* why) {
    std::fprintf(stderr, "ravelmark_latencyfs: %s\n%s", why, kUsage);
    std::exit(2);
}

double Milliseconds(const char* option, const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0 && value <= 3600000))
        UsageError((std::string(option) + ": not a number of milliseconds from 0 to 3600000")
                       .c_str());
    return value;
}

} // namespace

int main(int argc, char** argv) {
    double delayMs = 1;
    double cacheMs = 0;
    const char* logPath = nullptr;
    bool foreground = false;
    static const option kOptions[] = {{"delay-ms", required_argument, nullptr, 'd'},
                                      {"cache-ms", required_argument, nullptr, 'c'},
                                      {"log", required_argument, nullptr, 'l'},
                                      {"foreground", no_argument, nullptr, 'f'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {nullptr, 0, nullptr, 0}};
    for (int c; (c = getopt_long(argc, argv, "d:c:l:fh", kOptions, nullptr)) != -1;) {
        switch (c) {
        case 'd':
            delayMs = Milliseconds("--delay-ms", optarg);
            break;
        case 'c':
            cacheMs = Milliseconds("--cache-ms", optarg);
            break;
        case 'l':
            logPath = optarg;
            break;
        case 'f':
            foreground = true;
            break;
        case 'h':
            std::fputs(kUsage, stdout);
            return 0;
        default:
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (argc - optind != 2)
        UsageError("a source folder and a mount point are needed");
    const char* source = argv[optind];
    const char* mountPoint = argv[optind + 1];

    // Opened before the daemon changes to "/", so relative paths mean what the user meant.
    const int rootFd = ::open(source, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        std::fprintf(stderr, "ravelmark_latencyfs: %s: %s\n", source, std::strerror(errno));
        return 1;
    }
    std::FILE* log = nullptr;
    if (logPath != nullptr && (log = std::fopen(logPath, "we")) == nullptr) {
        std::fprintf(stderr, "ravelmark_latencyfs: %s: %s\n", logPath, std::strerror(errno));
        return 1;
    }
    LatencyFs fs(rootFd, std::chrono::microseconds(static_cast<long long>(delayMs * 1000 + 0.5)),
                 cacheMs / 1000, log);

    std::string options = "ro,fsname=";
    // The mount table separates its fields with commas and spaces: a source holding one is
    // named by the program instead.
    options += std::strpbrk(source, ", \t\n\\") == nullptr ? source : "ravelmark_latencyfs";
    options += ",subtype=ravelmark_latencyfs";
    char* args[] = {argv[0], const_cast<char*>("-o"), options.data(), nullptr};
    fuse_args fuseArgs = FUSE_ARGS_INIT(3, args);
    fuse_session* session = fuse_session_new(&fuseArgs, &ravelmark::latencyfs::Operations(),
                                             sizeof(fuse_lowlevel_ops), &fs);
    if (session == nullptr)
        return 1; // libfuse has said why
    int status = 1;
    if (fuse_set_signal_handlers(session) == 0) {
        if (fuse_session_mount(session, mountPoint) == 0) {
            if (fuse_daemonize(foreground ? 1 : 0) == 0) {
                fs.replies.Start();
                // Requests are served at once and their replies queued, so a few threads keep
                // any number of requests in flight.
                fuse_loop_config* loop = fuse_loop_cfg_create();
                fuse_loop_cfg_set_max_threads(loop, 16);
                fuse_loop_cfg_set_idle_threads(loop, 4);
                status = fuse_session_loop_mt(session, loop) == 0 ? 0 : 1;
                fuse_loop_cfg_destroy(loop);
                fs.replies.Stop();
            }
            fuse_session_unmount(session);
        }
        fuse_remove_signal_handlers(session);
    }
    fuse_session_destroy(session);
    if (log != nullptr)
        std::fclose(log);
    return status;
}
