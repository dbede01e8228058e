#include "ListingFile.h"

#include "Exceptions.h"
#include "ListingWriter.h"

#include <QFile>
#include <QMimeData>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <string>
#include <vector>

namespace ravelmark {

namespace {

// Writes what `write` makes into a new file that takes the place of `path` once whole.
void WriteFile(const QString& path, FileCalls& calls,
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

} // namespace

void WriteListingFile(const FolderTree& tree, const QString& path, FileCalls& calls) {
    WriteFile(path, calls, [&](const FormSink& sink) {
        WriteListing(tree, [&](std::string_view line) { sink(line); });
    });
}

void WriteListingFile(const FolderTree& tree, const QString& path, ListingForm form,
                      const ListingContext& context, const DetailsSource& details,
                      FileCalls& calls) {
    if (form == ListingForm::kText) {
        WriteListingFile(tree, path, calls); // the plain listing reads nothing more
        return;
    }
    WriteFile(path, calls,
              [&](const FormSink& sink) { WriteForm(tree, form, context, details, sink); });
}

namespace {

// "Copy List"'s clipboard contents: the listing's text, made when copied, and the HTML outline
// made from it only when a paste asks for HTML. The copy holds the pane as it was when copied
// (the pane may be rebuilt before the paste) in the listing's own UTF-8 bytes, with each line's
// level and name length, so the outline is made without reading names back out of the text.
// Qt converts to UTF-16 only for a reader that asks for a QString; a paste into another program
// takes the UTF-8 bytes as they are.
class ListingMimeData final : public QMimeData {
public:
    explicit ListingMimeData(const FolderTree& tree) {
        // One line per node, in pre-order: the node of each line is known without reading it.
        NodeId node = tree.TopNode();
        lines_.reserve(tree.NodeCount());
        WriteListing(tree, [&](std::string_view line) {
            text_.append(line.data(), static_cast<qsizetype>(line.size()));
            const std::uint32_t level = tree.Level(node);
            lines_.push_back({level, static_cast<std::uint32_t>(line.size() - level - 2)});
            node = tree.NextInPreOrder(node);
        });
    }

    [[nodiscard]] QStringList formats() const override {
        if (lines_.empty())
            return {QStringLiteral("text/plain")};
        return {QStringLiteral("text/plain"), QStringLiteral("text/html")};
    }

    [[nodiscard]] bool hasFormat(const QString& mimeType) const override {
        return formats().contains(mimeType);
    }

protected:
    // A QString is made here from the UTF-8, not by QMimeData from the bytes: for text/html it
    // guesses the encoding from any "charset=" in the first kilobyte, where names are.
    [[nodiscard]] QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        const QByteArray* bytes = nullptr;
        if (mimeType == QLatin1String("text/plain")) {
            bytes = &text_;
        } else if (mimeType == QLatin1String("text/html") && !lines_.empty()) {
            if (html_.isEmpty())
                html_ = Outline();
            bytes = &html_;
        }
        if (bytes == nullptr)
            return {};
        if (type.id() == QMetaType::QString)
            return QString::fromUtf8(*bytes);
        return *bytes;
    }

private:
    struct Line {
        std::uint32_t level;
        std::uint32_t nameBytes;
    };

    [[nodiscard]] QByteArray Outline() const {
        QByteArray html;
        std::size_t line = 0;
        qsizetype at = 0;
        WriteHtmlOutline(
            [&](OutlineItem& item) {
                if (line == lines_.size())
                    return false;
                const Line& l = lines_[line++];
                item.level = l.level;
                item.text = std::string_view(text_.constData() + at + l.level, l.nameBytes);
                at += static_cast<qsizetype>(l.level + l.nameBytes + 2); // the tabs, CR LF
                return true;
            },
            [&](std::string_view piece) {
                html.append(piece.data(), static_cast<qsizetype>(piece.size()));
            });
        return html;
    }

    QByteArray text_;
    std::vector<Line> lines_;
    mutable QByteArray html_; // made at the first paste that asks for it
};

} // namespace

QMimeData* ListMimeData(const FolderTree& tree) {
    return new ListingMimeData(tree);
}

} // namespace ravelmark
