#pragma once

// A file written whole before it takes the place of a target path, so that a save that fails
// leaves nothing half-made and never loses what was at the path before.
//
// The new contents always go to a temporary file in the target's folder first (unnamed where the
// file system allows, O_TMPFILE; otherwise a short hidden name, so that a target name of 255
// bytes still works) and are synced there, which is where a full disk shows. Then:
// - a new target: the complete file is linked in under the target's name, never replacing a file
//   that someone made meanwhile;
// - an existing regular file with one name, whose owner, group, mode and (absence of) extended
//   attributes the temporary file can be given: the temporary file is renamed over it;
// - any other existing regular file (more names than one, another owner that only root could
//   give, extended attributes): the new contents are written into the target's own inode, so
//   every name and attribute stays. The earlier contents are first copied to a synced backup
//   file beside the target, recorded as the target's (SaveBackups.h); any failure writes them
//   back from there, and if even that fails the backup stays, under a name that the caller
//   reports. A kill in the middle leaves the backup and its record; the next save into the
//   folder finds them (Interrupted).
// A target that is not a regular file (a folder, a FIFO, a device, a socket) is refused without
// being opened.
//
// Writing in place is not made safe against a kill, not even for a file whose names are all in
// one folder: those names could each be renamed over by a link to the new file, so that each
// would always hold a whole listing, but a kill between two renames would part them (some on the
// new file, some on the old), and every name would end on another inode than before, which is
// what the names' owner chose hard links for. The backup and its record stand in: nothing is
// lost, and the user is told.

#include "PosixDir.h"
#include "SaveBackups.h"
#include "SaveTarget.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ravelmark {

// The calls whose failure a replacement has to survive. The program uses the system's; tests
// derive from it to make one of them fail at a chosen moment. Each returns what the system call
// returns and sets errno alike.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    // An unnamed file in the folder (open with O_TMPFILE).
    virtual int OpenUnnamed(int folder, mode_t mode);
    virtual ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset);
    // Reserves room for `size` bytes without changing the file's length.
    virtual int Reserve(int fd, off_t size);
    virtual int Truncate(int fd, off_t size);
    virtual int Sync(int fd);

    static FileCalls& System();
};

class ReplacementFile {
public:
    enum class Outcome {
        Placed,
        CannotCreate,        // as from Open: a file appeared at a new target's name meanwhile
        CannotWrite,         // the target holds its earlier contents, nothing else is left behind
        EarlierContentsKept, // the target is damaged; KeptPath() holds its earlier contents
    };

    explicit ReplacementFile(FileCalls& calls = FileCalls::System()) : calls_(calls) {}
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the temporary files that were not placed.
    ~ReplacementFile();

    // Finds the target and makes the temporary file beside it. False when the file cannot be
    // created there: see FindSaveTarget, and a target that is not a regular file, that the user
    // may not write (or, when it must be written in place, read), or a folder the user may not
    // write in. Nothing is changed then.
    [[nodiscard]] bool Open(std::string_view path);
    // Adds bytes to the new contents. After a failure the rest is ignored and Commit fails.
    void Append(std::string_view bytes);
    // Puts the new contents in place.
    [[nodiscard]] Outcome Commit();
    [[nodiscard]] const std::string& KeptPath() const noexcept { return keptPath_; }
    // The backups that earlier saves into the target's folder left when they were killed while
    // writing a file in place, as Open found them.
    [[nodiscard]] const std::vector<InterruptedSave>& Interrupted() const noexcept {
        return interrupted_;
    }

private:
    bool MakeTemporary(mode_t mode);
    bool TakeAttributesOfTarget();
    bool NameTemporary();
    bool TargetUnchanged() const;
    Outcome PlaceNew();
    Outcome RenameOverTarget();
    Outcome WriteInPlace();
    bool CopyFile(int from, int to, off_t& size);
    void RemoveName(std::string& name);
    void RemoveBackup();
    bool SyncFolder();

    FileCalls& calls_;
    SaveTarget target_;
    posix::UniqueFd existing_; // the earlier file, opened for writing (and reading in place)
    struct stat existingStat_ {};
    bool readable_ = false;     // existing_ may be read too
    bool inPlace_ = false;      // the earlier file is written over, not replaced
    posix::UniqueFd temporary_; // the new contents
    std::string temporaryName_; // its name in the folder; empty while it has none
    off_t size_ = 0;
    bool failed_ = false;
    std::string backupName_; // the earlier contents while the target is written in place
    std::string keptPath_;
    std::vector<InterruptedSave> interrupted_;
};

} // namespace ravelmark
