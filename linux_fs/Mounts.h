#pragma once

// The mounted file systems that the namespace's "Computer" and "Network" folders list, read
// from the kernel's mountinfo table each time they are asked for.

#include <string>
#include <string_view>
#include <vector>

namespace ravelmark {

// One line of mountinfo (proc(5)), with the octal escapes of its paths undone.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root; // the part of the file system mounted here; "/" unless a bind mount
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

// The lines in table order; malformed lines are skipped.
[[nodiscard]] std::vector<MountEntry> ParseMountInfo(std::string_view text);

enum class MountClass {
    Storage, // the root file system, and file systems on block devices
    Network, // file systems served by another machine
    System,  // everything else: proc, sysfs, tmpfs, cgroups, snaps, bind mounts of sub-trees
};

[[nodiscard]] MountClass ClassifyMount(const MountEntry& mount);

// A mount as the namespace shows it.
struct Drive {
    std::string mountPoint;
    std::string name; // a readable name without "/"; control bytes still raw
    bool network = false;
    bool removable = false;
};

// Where the drive list comes from; the tests point these at files of their own.
struct DriveSources {
    std::string mountInfoPath;  // /proc/self/mountinfo
    std::string byLabelDir;     // /dev/disk/by-label
    std::string sysDevBlockDir; // /sys/dev/block
};

// The storage and network mounts, each mount point once (the mount on top wins). The root file
// system is always there, first, also when the table cannot be read.
[[nodiscard]] std::vector<Drive> ReadDrives(const DriveSources& sources);

} // namespace ravelmark
