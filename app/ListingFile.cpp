#include "ListingFile.h"

#include "Exceptions.h"
#include "ListingWriter.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace ravelmark {

void WriteListingFile(const FolderTree& tree, const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    const std::string shownPath = bytes.toStdString();
    // First the target itself must be one that can be written: made anew (kept empty until the
    // listing replaces it) or opened without being emptied. A folder, a missing folder or a name
    // the file system refuses fails here, and nothing is written.
    bool madeTarget = false;
    int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        madeTarget = true;
    else if (errno == EEXIST)
        fd = ::open(bytes.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EFCreateError("Cannot create file " + shownPath);
    ::close(fd);
    auto fail = [&](auto error) {
        if (madeTarget)
            ::unlink(bytes.constData());
        throw error;
    };

    QSaveFile file(path);
    // Written into a fresh temporary file: the direct-write fallback would truncate the target
    // before the listing is complete.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        fail(EFCreateError("Cannot create file " + shownPath));

    // Lines are gathered into blocks: one write call per block instead of one per line.
    constexpr std::size_t kBlock = 256 * 1024;
    std::string block;
    block.reserve(kBlock);
    bool failed = false;
    auto writeBlock = [&] {
        const auto size = static_cast<qint64>(block.size());
        failed = failed || file.write(block.data(), size) != size;
        block.clear();
    };
    WriteListing(tree, [&](std::string_view line) {
        block.append(line);
        if (block.size() >= kBlock - 4096)
            writeBlock();
    });
    writeBlock();
    // The last bytes are flushed and synced here, not left to commit(): commit() reports a
    // failed write only when it happened in write(), so a listing that fits in the file's
    // buffer, cut short by a full disk at the final flush, would replace the target. Syncing
    // makes a disk that fills up only when the data is placed fail here as well. commit() then
    // only renames; a failure there leaves the target alone.
    if (failed || !file.flush() || (::fsync(file.handle()) != 0 && errno != EINVAL) ||
        !file.commit()) {
        file.cancelWriting();
        fail(EWriteError("Cannot write file " + shownPath));
    }
}

} // namespace ravelmark
