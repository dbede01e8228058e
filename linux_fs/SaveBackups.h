#pragma once

// The backups that a save writing a file in place makes of its earlier contents
// (ReplacementFile). Each is a file ".ravelmark-backup-XXXXXXXX" beside its target, with a record
// ".ravelmark-backup-XXXXXXXX.of" that holds the target's name, and the save that made it holds a
// lock on it (flock) for as long as it runs. A backup with its record and without a lock was left
// by a save that was killed part-way: its target may hold a cut listing, and its earlier contents
// are only in the backup.

#include <string>
#include <string_view>
#include <vector>

namespace ravelmark {

inline constexpr std::string_view kBackupPrefix = ".ravelmark-backup-";
inline constexpr std::string_view kBackupRecordSuffix = ".of";

struct InterruptedSave {
    std::string target; // the path of the file that the save was writing
    std::string backup; // the path of the backup that holds its earlier contents
    bool operator==(const InterruptedSave&) const = default;
};

// Writes and syncs the record of the backup `backupName` in `folder`, naming `targetName`.
[[nodiscard]] bool RecordBackup(int folder, const std::string& backupName,
                                const std::string& targetName);

// The backups in `folder` (whose path is `folderPath`) that interrupted saves left behind, in the
// order of their names. A backup locked by a save still running, one without a record or whose
// record holds no file name, and one the user cannot open, are left out.
[[nodiscard]] std::vector<InterruptedSave> FindInterruptedSaves(int folder,
                                                                const std::string& folderPath);

} // namespace ravelmark
