#include "CopyList.h"

#include "ListingForms.h"

#include <QMimeData>
#include <QStringList>
#include <QVariant>

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <span>
#include <string_view>

namespace ravelmark {

namespace {

// Memory whose pages are all made in one call (MAP_POPULATE) instead of one fault at a time as
// they are first written: a copy of a pane of a million nodes is some 8,000 pages, and where a
// fault is dear (a virtual machine's can cost tens of microseconds) the faults took longer than
// writing the copy.
class PopulatedMemory {
public:
    explicit PopulatedMemory(std::size_t size) : size_(size) {
        if (size_ == 0)
            return;
        void* at = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (at == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<char*>(at);
    }
    ~PopulatedMemory() {
        if (data_ != nullptr)
            ::munmap(data_, size_);
    }
    PopulatedMemory(const PopulatedMemory&) = delete;
    PopulatedMemory& operator=(const PopulatedMemory&) = delete;

    [[nodiscard]] char* Data() const noexcept { return data_; }

private:
    std::size_t size_;
    char* data_ = nullptr;
};

// One line of the copy: its node's level and the length of its name.
struct Line {
    std::uint32_t level;
    std::uint32_t nameBytes;
};

struct CopySize {
    std::size_t lines = 0;
    std::size_t textBytes = 0;
};

CopySize SizeOf(const FolderTree& tree) {
    CopySize size;
    for (NodeId node = tree.TopNode(); node != kNoNode; node = tree.NextInPreOrder(node)) {
        ++size.lines;
        size.textBytes += tree.Level(node) + ValidUtf8Size(tree.Text(node)) + 2;
    }
    return size;
}

// The copy: the listing's text, made when copied (one tab per level, the name, CR LF: the lines
// "Save list" writes, but in valid UTF-8: a reader such as GTK refuses the whole text as UTF-8 for
// one byte that is not, so an ill-formed part of a name is U+FFFD here, as the pane and the
// other forms show it), and the HTML outline made from it only when a paste asks for HTML. The
// line table (in the same memory, before the text) gives each line's level and name without
// reading names back out of the text. Qt converts to UTF-16 only for a reader that asks for a
// QString; a paste into another program takes the UTF-8 bytes as they are.
class ListingMimeData final : public QMimeData {
public:
    explicit ListingMimeData(const FolderTree& tree)
        : size_(SizeOf(tree)), memory_(size_.lines * sizeof(Line) + size_.textBytes) {
        if (size_.lines == 0)
            return;
        auto* line = reinterpret_cast<Line*>(memory_.Data());
        char* at = Text();
        for (NodeId node = tree.TopNode(); node != kNoNode; node = tree.NextInPreOrder(node)) {
            const std::uint32_t level = tree.Level(node);
            std::memset(at, '\t', level);
            at += level;
            char* const name = at;
            at = CopyValidUtf8(tree.Text(node), at);
            *line++ = {level, static_cast<std::uint32_t>(at - name)};
            *at++ = '\r';
            *at++ = '\n';
        }
    }

    [[nodiscard]] QStringList formats() const override {
        if (size_.lines == 0)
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
        std::string_view bytes;
        if (mimeType == QLatin1String("text/plain")) {
            bytes = std::string_view(Text(), size_.textBytes);
        } else if (mimeType == QLatin1String("text/html") && size_.lines > 0) {
            if (html_.isEmpty())
                html_ = Outline();
            bytes = std::string_view(html_.constData(), static_cast<std::size_t>(html_.size()));
        } else {
            return {};
        }
        const auto length = static_cast<qsizetype>(bytes.size());
        if (type.id() == QMetaType::QString)
            return QString::fromUtf8(bytes.data(), length);
        return QByteArray(bytes.data(), length);
    }

private:
    [[nodiscard]] char* Text() const noexcept {
        return memory_.Data() + size_.lines * sizeof(Line);
    }

    [[nodiscard]] QByteArray Outline() const {
        QByteArray html;
        const std::span<const Line> lines(reinterpret_cast<const Line*>(memory_.Data()),
                                          size_.lines);
        std::size_t next = 0;
        const char* at = Text();
        WriteHtmlOutline(
            [&](OutlineItem& item) {
                if (next == lines.size())
                    return false;
                const Line& line = lines[next++];
                item.level = line.level;
                item.text = std::string_view(at + line.level, line.nameBytes);
                at += line.level + line.nameBytes + 2; // the tabs, the name, CR LF
                return true;
            },
            [&](std::string_view piece) {
                html.append(piece.data(), static_cast<qsizetype>(piece.size()));
            });
        return html;
    }

    CopySize size_;
    PopulatedMemory memory_;
    mutable QByteArray html_; // made at the first paste that asks for it
};

} // namespace

QMimeData* ListMimeData(const FolderTree& tree) {
    return new ListingMimeData(tree);
}

} // namespace ravelmark
