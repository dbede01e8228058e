/*
 * Saves the list pane to a file and words the messages that follow. The short overload forwards to
 * the full one, where SaveListingFile runs the form writer. The totals counted there feed
 * SavedText, and each interrupted save returned can go to InterruptedSaveText.
 */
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
                                              const DetailsSource& details, FileCalls& calls,
                                              ListingTotals* totals) {
    // Counted locally and copied out only after the save returns, so an exception leaves the
    // caller's totals as they were.
    ListingTotals counted;
    std::vector<InterruptedSave> interrupted = SaveListingFile(
        QFile::encodeName(path).toStdString(),
        [&](const FormSink& sink) {
            counted = WriteListingForm(tree, form, context, details, sink);
        },
        calls);
    if (totals != nullptr)
        *totals = counted;
    return interrupted;
}

QString SavedText(const QString& path, ListingForm form, const ListingTotals& totals) {
    QString text = path + QStringLiteral(" saved.");
    if (!InfoOf(form).needsDetails)
        return text;
    // One unread folder and three unknown items add " 1 folder could not be read. 3 items have no
    // size or date."; a zero count adds nothing.
    if (totals.unread > 0)
        text += totals.unread == 1
                    ? QStringLiteral(" 1 folder could not be read.")
                    : QStringLiteral(" %1 folders could not be read.").arg(totals.unread);
    if (totals.unknown > 0)
        text += totals.unknown == 1
                    ? QStringLiteral(" 1 item has no size or date.")
                    : QStringLiteral(" %1 items have no size or date.").arg(totals.unknown);
    return text;
}

QString InterruptedSaveText(const InterruptedSave& save) {
    // A single arg call fills both places in one pass, so a "%2" inside the target's name stays as
    // it is.
    return QStringLiteral("An earlier save of %1 was interrupted; its earlier contents are in %2.")
        .arg(QFile::decodeName(QByteArray::fromStdString(save.target)),
             QFile::decodeName(QByteArray::fromStdString(save.backup)));
}

} // namespace ravelmark
