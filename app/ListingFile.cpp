#include "ListingFile.h"

#include "Exceptions.h"
#include "ListingWriter.h"

#include <QFile>

#include <string>

namespace ravelmark {

void WriteListingFile(const FolderTree& tree, const QString& path, FileCalls& calls) {
    const QByteArray bytes = QFile::encodeName(path);
    const std::string shownPath = bytes.toStdString();
    ReplacementFile file(calls);
    if (!file.Open(shownPath))
        throw EFCreateError("Cannot create file " + shownPath);

    // Lines are gathered into blocks: one write call per block instead of one per line.
    constexpr std::size_t kBlock = 256 * 1024;
    std::string block;
    block.reserve(kBlock);
    WriteListing(tree, [&](std::string_view line) {
        block.append(line);
        if (block.size() >= kBlock - 4096) {
            file.Append(block);
            block.clear();
        }
    });
    file.Append(block);

    switch (file.Commit()) {
    case ReplacementFile::Outcome::Placed:
        return;
    case ReplacementFile::Outcome::CannotCreate:
        throw EFCreateError("Cannot create file " + shownPath);
    case ReplacementFile::Outcome::CannotWrite:
        throw EWriteError("Cannot write file " + shownPath);
    case ReplacementFile::Outcome::EarlierContentsKept:
        throw EWriteError("Cannot write file " + shownPath + "; its earlier contents are in " +
                          file.KeptPath());
    }
}

} // namespace ravelmark
