#include "ListingFile.h"

#include "ListingSave.h"

#include <QFile>

#include <string>

namespace ravelmark {

std::vector<InterruptedSave> WriteListingFile(const FolderTree& tree, const QString& path,
                                              FileCalls& calls) {
    return WriteListingFile(tree, path, ListingForm::kText, ListingContext(), {}, calls);
}

std::vector<InterruptedSave> WriteListingFile(const FolderTree& tree, const QString& path,
                                              ListingForm form, const ListingContext& context,
                                              const DetailsSource& details, FileCalls& calls) {
    return SaveListingFile(
        QFile::encodeName(path).toStdString(),
        [&](const FormSink& sink) { WriteListingForm(tree, form, context, details, sink); }, calls);
}

QString InterruptedSaveText(const InterruptedSave& save) {
    return QStringLiteral("An earlier save of %1 was interrupted; its earlier contents are in %2.")
        .arg(QFile::decodeName(QByteArray::fromStdString(save.target)),
             QFile::decodeName(QByteArray::fromStdString(save.backup)));
}

} // namespace ravelmark
