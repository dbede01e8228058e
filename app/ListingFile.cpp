#include "ListingFile.h"

#include "Exceptions.h"
#include "ListingWriter.h"

#include <QFile>

#include <functional>
#include <string>

namespace ravelmark {

namespace {

// Writes what `write` makes into a new file that takes the place of `path` once whole.
std::vector<InterruptedSave> WriteFile(const QString& path, FileCalls& calls,
                                       const std::function<void(const FormSink& sink)>& write) {
    const QByteArray bytes = QFile::encodeName(path);
    const std::string shownPath = bytes.toStdString();
    ReplacementFile file(calls);
    if (!file.Open(shownPath))
        throw EFCreateError("Cannot create file " + shownPath);

    // What is written is gathered into blocks: one write call per block instead of one per line.
    constexpr std::size_t kBlock = 256 * 1024;
    std::string block;
    block.reserve(kBlock);
    write([&](std::string_view piece) {
        block.append(piece);
        if (block.size() >= kBlock - 4096) {
            file.Append(block);
            block.clear();
        }
    });
    file.Append(block);

    switch (file.Commit()) {
    case ReplacementFile::Outcome::Placed:
        return file.Interrupted();
    case ReplacementFile::Outcome::CannotCreate:
        throw EFCreateError("Cannot create file " + shownPath);
    case ReplacementFile::Outcome::CannotWrite:
        throw EWriteError("Cannot write file " + shownPath);
    case ReplacementFile::Outcome::EarlierContentsKept:
        throw EWriteError("Cannot write file " + shownPath + "; its earlier contents are in " +
                          file.KeptPath());
    }
    return {};
}

} // namespace

std::vector<InterruptedSave> WriteListingFile(const FolderTree& tree, const QString& path,
                                              FileCalls& calls) {
    return WriteFile(path, calls, [&](const FormSink& sink) {
        WriteListing(tree, [&](std::string_view line) { sink(line); });
    });
}

std::vector<InterruptedSave> WriteListingFile(const FolderTree& tree, const QString& path,
                                              ListingForm form, const ListingContext& context,
                                              const DetailsSource& details, FileCalls& calls) {
    if (form == ListingForm::kText)
        return WriteListingFile(tree, path, calls); // the plain listing reads nothing more
    return WriteFile(path, calls,
                     [&](const FormSink& sink) { WriteForm(tree, form, context, details, sink); });
}

QString InterruptedSaveText(const InterruptedSave& save) {
    return QStringLiteral("An earlier save of %1 was interrupted; its earlier contents are in %2.")
        .arg(QFile::decodeName(QByteArray::fromStdString(save.target)),
             QFile::decodeName(QByteArray::fromStdString(save.backup)));
}

} // namespace ravelmark
