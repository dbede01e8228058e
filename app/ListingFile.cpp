#include "ListingFile.h"

#include "Exceptions.h"
#include "ListingWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ravelmark {

void WriteListingFile(const FolderTree& tree, const QString& path) {
    const std::string shownPath = QFile::encodeName(path).toStdString();
    // A folder at the path cannot be replaced by a file: that is a creation failure, and the
    // folder stays as it is.
    if (QFileInfo(path).isDir())
        throw EFCreateError("Cannot create file " + shownPath);

    QSaveFile file(path);
    // Written into a fresh temporary file: the direct-write fallback would truncate the target
    // before the listing is complete.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError("Cannot create file " + shownPath);

    bool failed = false;
    WriteListing(tree, [&](std::string_view line) {
        if (failed)
            return;
        const auto size = static_cast<qint64>(line.size());
        failed = file.write(line.data(), size) != size;
    });
    // commit() flushes, syncs and renames; a failure there (a full disk) leaves the target alone.
    if (failed || !file.commit()) {
        file.cancelWriting();
        throw EWriteError("Cannot write file " + shownPath);
    }
}

} // namespace ravelmark
