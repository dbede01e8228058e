#include "ProgressWindow.h"

#include "Accessibility.h"
#include "Controls.h"

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTextBoundaryFinder>

#include <vector>

namespace ravelmark {

namespace {
// The window's size and its controls' places, in device-independent pixels.
constexpr int kWidth = 420;
constexpr int kHeight = 96;
constexpr int kMargin = 12;
constexpr int kLineHeight = 16;
constexpr QSize kButtonSize(75, 23);

// A path as one line: control characters (a tab, a line feed in a name) shown as "?", as the
// folder trees show them.
QString OneLine(const QByteArray& path) {
    QString text = QFile::decodeName(path);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    return text;
}

// The places where text may be cut, in order, both ends included.
std::vector<qsizetype> CutPlaces(const QString& text) {
    // The grapheme cluster boundaries (a letter and its accents, a surrogate pair and an emoji
    // sequence stay whole), less those inside a flag: Qt's boundaries split a pair of regional
    // indicators that follows an emoji sequence.
    std::vector<qsizetype> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    bool inFlag = false; // the indicator before the place opened a pair
    qsizetype scanned = 0;
    for (qsizetype at = 0; at != -1; at = finder.toNextBoundary()) {
        for (; scanned < at; ++scanned) {
            const bool pair = text.at(scanned).isHighSurrogate() && scanned + 1 < text.size() &&
                              text.at(scanned + 1).isLowSurrogate();
            const char32_t c = pair ? QChar::surrogateToUcs4(text.at(scanned), text.at(scanned + 1))
                                    : text.at(scanned).unicode();
            if (pair)
                ++scanned;
            inFlag = c >= 0x1F1E6 && c <= 0x1F1FF ? !inFlag : false;
        }
        if (!inFlag || at == text.size())
            cuts.push_back(at);
    }
    return cuts;
}

} // namespace

ProgressWindow::ProgressWindow(QWidget* owner)
    // A title bar with the close box only, no resizing.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(QStringLiteral("Building the list"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(SansSerif(11));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, clBtnFace());
    setPalette(palette);
    setFixedSize(kWidth, kHeight);

    const int lineWidth = kWidth - 2 * kMargin;
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("Count"));
    count_->setGeometry(kMargin, kMargin, lineWidth, kLineHeight);
    folder_ = new QLabel(this);
    folder_->setObjectName(QStringLiteral("Folder"));
    folder_->setGeometry(kMargin, kMargin + kLineHeight + 4, lineWidth, kLineHeight);
    // Both show one line whatever they are given; the folder's path is elided to fit instead.
    for (QLabel* label : {count_, folder_}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
    }

    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    stop_->setObjectName(QStringLiteral("Stop"));
    stop_->setGeometry((kWidth - kButtonSize.width()) / 2, kHeight - kMargin - kButtonSize.height(),
                       kButtonSize.width(), kButtonSize.height());
    stop_->setDefault(true);
    connect(stop_, &QPushButton::clicked, this, &ProgressWindow::stopRequested);

    setAccessibleDescription(
        QStringLiteral("Shows how far the list is built; Stop keeps what is listed so far."));
    Describe(count_, QStringLiteral("Items listed"),
             QStringLiteral("How many items the list holds so far."));
    Describe(folder_, QStringLiteral("Folder"), QStringLiteral("The folder being read."));
    Describe(stop_, QStringLiteral("Stop"),
             QStringLiteral("Stops building the list; the items listed so far stay."));
    SetCount(0);
}

void ProgressWindow::SetCount(std::size_t items) {
    count_->setText(items == 1 ? QStringLiteral("1 item listed so far")
                               : QStringLiteral("%1 items listed so far").arg(items));
}

void ProgressWindow::SetOpening() {
    count_->setText(QStringLiteral("Opening a folder"));
}

void ProgressWindow::SetDetailsCount(std::size_t read, std::size_t of) {
    count_->setText(
        of == 1 ? QStringLiteral("Reading sizes and dates: %1 of 1 item").arg(read)
                : QStringLiteral("Reading sizes and dates: %1 of %2 items").arg(read).arg(of));
}

void ProgressWindow::SetFolder(const QByteArray& folder) {
    // Measured and elided only when the folder changed.
    QString shown = OneLine(folder);
    if (shown == shownFolder_)
        return;
    shownFolder_ = std::move(shown);
    folder_->setText(Elided(shownFolder_, folder_->font(), folder_->contentsRect().width()));
}

QString ProgressWindow::Elided(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Not QFontMetrics::elidedText: it measures the pieces where they stood in the whole text,
    // and a piece cut out of a shaped run can come out wider, past the box.
    const std::vector<qsizetype> cuts = CutPlaces(text);
    const std::size_t characters = cuts.size() - 1;
    const QString ellipsis(QChar(0x2026));
    // n characters kept: the first half of them at the head, the rest at the tail.
    const auto keeping = [&](std::size_t n) {
        return text.left(cuts[(n + 1) / 2]) + ellipsis + text.mid(cuts[characters - n / 2]);
    };
    // The most characters that fit; the whole text does not.
    std::size_t fits = 0;
    std::size_t tooMany = characters;
    while (tooMany - fits > 1) {
        const std::size_t n = fits + (tooMany - fits) / 2;
        if (metrics.horizontalAdvance(keeping(n)) <= width)
            fits = n;
        else
            tooMany = n;
    }
    QString shown = keeping(fits);
    return metrics.horizontalAdvance(shown) <= width ? shown : QString();
}

void ProgressWindow::reject() {
    emit stopRequested();
}

} // namespace ravelmark
