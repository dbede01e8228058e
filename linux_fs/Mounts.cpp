#include "Mounts.h"

#include "IntegerText.h"
#include "PathText.h"
#include "PosixDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <unordered_map>

namespace ravelmark {

namespace {

constexpr std::string_view kRootDriveName = "File System";

// mountinfo writes space, tab, newline and backslash in paths as "\" and three octal digits.
std::string UnescapeOctal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) |
                                         (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// udev writes a label's unsafe bytes (space, "/", non-ASCII in older versions) as "\xNN".
std::string UnescapeUdev(std::string_view text) {
    constexpr auto hex = HexDigitValue;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 &&
            hex(text[i + 3]) >= 0) {
            out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IsNetworkType(std::string_view type) {
    static constexpr std::array<std::string_view, 17> kTypes = {
        "nfs",         "nfs4",      "cifs",           "smb3",        "smbfs",          "ncpfs",
        "afs",         "ceph",      "glusterfs",      "lustre",      "davfs",          "fuse.sshfs",
        "fuse.rclone", "fuse.s3fs", "fuse.curlftpfs", "fuse.davfs2", "fuse.glusterfs",
    };
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// File systems that may sit on a block device and still hold no user storage: compressed
// read-only images of packaged applications, and kernel interfaces.
bool IsPseudoType(std::string_view type) {
    static constexpr std::array<std::string_view, 22> kTypes = {
        "squashfs", "erofs",   "overlay", "tmpfs",    "devtmpfs", "ramfs",
        "proc",     "sysfs",   "devpts",  "cgroup",   "cgroup2",  "securityfs",
        "debugfs",  "tracefs", "pstore",  "bpf",      "mqueue",   "hugetlbfs",
        "configfs", "fusectl", "autofs",  "efivarfs",
    };
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// Device name (the last component of the device node's path) to volume label.
using LabelIndex = std::unordered_map<std::string, std::string>;

LabelIndex ReadLabels(const std::string& byLabelDir) {
    LabelIndex labels;
    posix::UniqueFd dir = posix::OpenDirectory(byLabelDir);
    if (!dir.Valid())
        return labels;
    alignas(struct dirent64) std::array<std::byte, 8192> buffer{};
    posix::DirStream stream(dir.Get(), buffer);
    std::array<char, 4096> target{};
    while (const auto* entry = stream.Next()) {
        const ssize_t n = ::readlinkat(dir.Get(), entry->d_name, target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            continue;
        const std::string_view link(target.data(), static_cast<std::size_t>(n));
        labels.emplace(std::string(LastComponent(link)), UnescapeUdev(entry->d_name));
    }
    return labels;
}

// The kernel's name of a mount's device: "/dev/mapper/vg-home" is "dm-3" underneath, and the
// label links point at that name.
std::string DeviceName(const std::string& source) {
    if (char* real = ::realpath(source.c_str(), nullptr)) {
        std::string name(LastComponent(real));
        std::free(real);
        return name;
    }
    return std::string(LastComponent(source));
}

bool ReadsOne(const std::string& path) {
    std::string text;
    return posix::ReadRegularFile(AT_FDCWD, path.c_str(), text, 16) && !text.empty() &&
           text.front() == '1';
}

bool IsRemovable(const MountEntry& mount, const DriveSources& sources) {
    // Desktop mounters put media they mount for the user under these.
    if (mount.mountPoint.starts_with("/media/") || mount.mountPoint.starts_with("/run/media/"))
        return true;
    if (mount.major == 0 || sources.sysDevBlockDir.empty())
        return false;
    // A partition's own directory has no "removable"; its disk, one level up, has.
    const std::string device = sources.sysDevBlockDir + "/" + std::to_string(mount.major) + ":" +
                               std::to_string(mount.minor);
    return ReadsOne(device + "/removable") || ReadsOne(device + "/../removable");
}

std::string DriveName(const MountEntry& mount, MountClass cls, const LabelIndex& labels) {
    if (mount.mountPoint == "/")
        return std::string(kRootDriveName);
    // A sub-volume shares its volume's label; only the volume's top is named by it.
    if (cls == MountClass::Storage && mount.root == "/") {
        const auto label = labels.find(DeviceName(mount.source));
        if (label != labels.end() && !label->second.empty() &&
            label->second.find('/') == std::string::npos)
            return label->second;
    }
    return std::string(LastComponent(mount.mountPoint));
}

} // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        fields.clear();
        std::size_t f = 0;
        while (f < line.size()) {
            const std::size_t space = std::min(line.find(' ', f), line.size());
            if (space > f)
                fields.push_back(line.substr(f, space - f));
            f = space + 1;
        }
        // id, parent, major:minor, root, mount point, options, optional fields..., "-",
        // type, source, super options
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || separator - fields.begin() < 6 || fields.end() - separator < 3)
            continue;
        MountEntry mount;
        const std::string_view device = fields[2];
        const std::size_t colon = device.find(':');
        if (colon == std::string_view::npos)
            continue;
        const char* text0 = device.data();
        if (std::from_chars(text0, text0 + colon, mount.major).ec != std::errc() ||
            std::from_chars(text0 + colon + 1, text0 + device.size(), mount.minor).ec !=
                std::errc())
            continue;
        mount.root = UnescapeOctal(fields[3]);
        mount.mountPoint = UnescapeOctal(fields[4]);
        mount.fsType = UnescapeOctal(separator[1]);
        mount.source = UnescapeOctal(separator[2]);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

MountClass ClassifyMount(const MountEntry& mount) {
    if (mount.mountPoint == "/")
        return MountClass::Storage; // whatever it is (an overlay in a container), it is the disk
    if (IsNetworkType(mount.fsType) || mount.fsType.starts_with("nfs"))
        return MountClass::Network;
    if (IsPseudoType(mount.fsType) || !mount.source.starts_with("/dev/"))
        return MountClass::System;
    // A bind mount of a sub-tree (or of a single file, as containers do for /etc/hosts) is not a
    // drive of its own; a btrfs sub-volume is.
    if (mount.root != "/" && mount.fsType != "btrfs")
        return MountClass::System;
    return MountClass::Storage;
}

std::vector<Drive> ReadDrives(const DriveSources& sources) {
    std::string text;
    std::vector<MountEntry> mounts;
    if (posix::ReadRegularFile(AT_FDCWD, sources.mountInfoPath.c_str(), text,
                               std::size_t{16} << 20))
        mounts = ParseMountInfo(text);

    // Later lines were mounted later, on top of earlier ones at the same place.
    std::unordered_map<std::string_view, std::size_t> top;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        top[mounts[i].mountPoint] = i;

    const LabelIndex labels = ReadLabels(sources.byLabelDir);
    std::vector<Drive> drives;
    drives.push_back({"/", std::string(kRootDriveName), false, false});
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry& mount = mounts[i];
        if (top[mount.mountPoint] != i || mount.mountPoint == "/")
            continue;
        const MountClass cls = ClassifyMount(mount);
        if (cls == MountClass::System)
            continue;
        const bool network = cls == MountClass::Network;
        drives.push_back({mount.mountPoint, DriveName(mount, cls, labels), network,
                          !network && IsRemovable(mount, sources)});
    }
    return drives;
}

} // namespace ravelmark
