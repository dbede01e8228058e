#include "ListingFile.h"

#include "ListingSave.h"
#include "ListingWriter.h"

#include <QFile>
#include <QMimeData>

#include <string>

namespace ravelmark {

void WriteListingFile(const FolderTree& tree, const QString& path, FileCalls& calls) {
    WriteListingFile(tree, path, ListingForm::kText, ListingContext(), {}, calls);
}

void WriteListingFile(const FolderTree& tree, const QString& path, ListingForm form,
                      const ListingContext& context, const DetailsSource& details,
                      FileCalls& calls) {
    SaveListingFile(
        QFile::encodeName(path).toStdString(),
        [&](const FormSink& sink) { WriteListingForm(tree, form, context, details, sink); }, calls);
}

QMimeData* ListMimeData(const FolderTree& tree) {
    std::string text;
    WriteListing(tree, [&](std::string_view line) { text.append(line); });
    std::string html;
    WriteHtmlOutline(tree, [&](std::string_view piece) { html.append(piece); });
    auto* mime = new QMimeData;
    mime->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (!html.empty())
        mime->setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    return mime;
}

} // namespace ravelmark
