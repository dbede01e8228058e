#pragma once

// The latency share mounted for the benchmark: ravelmark_latencyfs (built beside the benchmark)
// serving a folder at a mount point with a delay per request, ended with the benchmark.

#include <string>
#include <sys/types.h>

namespace ravelmark::bench {

class LatencyShare {
public:
    // Mounts `source` at `mountPoint` (made when missing), each request answered after
    // `delayMs`, names and attributes kept by the kernel for `cacheMs`; Mounted() says whether
    // that worked.
    LatencyShare(const std::string& source, const std::string& mountPoint, double delayMs,
                 double cacheMs);
    // Unmounts the share and waits for its server.
    ~LatencyShare();
    LatencyShare(const LatencyShare&) = delete;
    LatencyShare& operator=(const LatencyShare&) = delete;

    [[nodiscard]] bool Mounted() const { return reason_.empty(); }
    // Why the share is not there: no /dev/fuse, no server, the mount refused.
    [[nodiscard]] const std::string& Reason() const { return reason_; }
    [[nodiscard]] const std::string& MountPoint() const { return mountPoint_; }

private:
    void Unmount();

    std::string mountPoint_;
    std::string reason_;
    pid_t server_ = -1;
};

// Whether `path` is a mount point (its device differs from its parent's), without waiting on
// a file system that does not answer.
[[nodiscard]] bool IsMountPoint(const std::string& path);

} // namespace ravelmark::bench
