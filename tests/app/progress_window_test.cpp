// The progress window of a long rebuild, offscreen: its texts stay within their boxes on one
// line, and a long path is shortened in its middle without cutting a character as a reader
// sees it (a letter with its accents, a surrogate pair, an emoji sequence).

#include "ProgressWindow.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <functional>

using namespace ravelmark;

namespace {

// Every place between two characters as a reader sees them, and both ends.
std::vector<qsizetype> GraphemeBoundaries(const QString& text) {
    std::vector<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at != -1; at = finder.toNextBoundary())
        boundaries.push_back(at);
    return boundaries;
}

bool IsBoundary(const std::vector<qsizetype>& boundaries, qsizetype at) {
    return std::find(boundaries.begin(), boundaries.end(), at) != boundaries.end();
}

// The regional indicators in text: a flag is two of them, so a whole flag leaves an even count.
int RegionalIndicators(const QString& text) {
    int count = 0;
    for (const char32_t c : text.toUcs4())
        count += c >= 0x1F1E6 && c <= 0x1F1FF ? 1 : 0;
    return count;
}

// text as shown in `width` pixels: the whole text when it fits, else a head and a tail of it
// around one ellipsis, each cut between whole characters, the whole within the width.
void ExpectElidedWhole(const QString& text, const QFont& font, int width) {
    const QString shown = ProgressWindow::Elided(text, font, width);
    const QFontMetrics metrics(font);
    EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
    if (metrics.horizontalAdvance(text) <= width) {
        EXPECT_EQ(shown, text);
        return;
    }
    const qsizetype dots = shown.indexOf(QChar(0x2026));
    ASSERT_NE(dots, -1) << shown.toStdString();
    EXPECT_EQ(shown.indexOf(QChar(0x2026), dots + 1), -1) << shown.toStdString();
    const QString head = shown.left(dots);
    const QString tail = shown.mid(dots + 1);
    ASSERT_TRUE(text.startsWith(head)) << shown.toStdString();
    ASSERT_TRUE(text.endsWith(tail)) << shown.toStdString();
    const std::vector<qsizetype> boundaries = GraphemeBoundaries(text);
    EXPECT_TRUE(IsBoundary(boundaries, head.size()))
        << "head cut mid-character at width " << width << ": " << shown.toStdString();
    EXPECT_TRUE(IsBoundary(boundaries, text.size() - tail.size()))
        << "tail cut mid-character at width " << width << ": " << shown.toStdString();
    // Qt's boundaries split a flag that follows an emoji sequence; every flag here is whole.
    EXPECT_EQ(RegionalIndicators(head) % 2, 0) << "a flag cut: " << shown.toStdString();
    EXPECT_EQ(RegionalIndicators(tail) % 2, 0) << "a flag cut: " << shown.toStdString();
}

TEST(ProgressWindowTest, LongPathsAreShortenedInTheMiddleBetweenWholeCharacters) {
    const QString cases[] = {
        QStringLiteral("/home/user/Projects/2024/reports/quarterly/final/draft/appendix"),
        // "e" with a combining acute accent, over and over.
        QStringLiteral("/data/") + QString(QStringLiteral("cafe\u0301/")).repeated(30),
        // Letters outside the basic plane: surrogate pairs.
        QStringLiteral("/math/") + QString(QStringLiteral("\U0001D49C\U0001D49E/")).repeated(30),
        // A family emoji (joined by zero-width joiners) and flags (regional indicator pairs).
        QStringLiteral("/photos/") +
            QString(QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467"
                                   "\U0001F1E9\U0001F1EA/"))
                .repeated(25),
        QStringLiteral("/文件/") + QString(QStringLiteral("照片和视频/")).repeated(20),
    };
    ProgressWindow window(nullptr);
    const QFont font = window.FolderLabel()->font();
    for (const QString& text : cases)
        for (int width = 20; width <= 400; width += 7)
            ExpectElidedWhole(text, font, width);
}

// The folder line shows one line of text that fits its box, whatever the path holds; the count
// fits too, however large.
TEST(ProgressWindowTest, TheTextsFitTheirBoxesOnOneLine) {
    ProgressWindow window(nullptr);
    window.show();
    QLabel* folder = window.FolderLabel();
    QLabel* count = window.CountLabel();
    const QByteArray paths[] = {
        "/short",
        "/a folder/with a\ttab/and a\nline feed/" + QByteArray(300, 'x'),
        QByteArray("/bytes that are not UTF-8/\xff\xfe/") + QByteArray(200, 'y'),
    };
    for (const QByteArray& path : paths) {
        window.SetFolder(path);
        const QString shown = folder->text();
        EXPECT_FALSE(shown.contains(u'\n')) << shown.toStdString();
        EXPECT_FALSE(shown.contains(u'\t')) << shown.toStdString();
        EXPECT_LE(folder->fontMetrics().horizontalAdvance(shown), folder->contentsRect().width())
            << shown.toStdString();
    }
    window.SetFolder("/short");
    EXPECT_EQ(folder->text(), QStringLiteral("/short"));

    // What the window waits for, each line fitting the window.
    struct Line {
        std::function<void()> set;
        const char* text;
    };
    const Line lines[] = {
        {[&] { window.SetCount(4'294'967'295u); }, "4294967295 items listed so far"},
        {[&] { window.SetCount(1); }, "1 item listed so far"},
        {[&] { window.SetCount(0); }, "0 items listed so far"},
        {[&] { window.SetOpening(); }, "Opening a folder"},
        {[&] { window.SetDetailsCount(0, 1); }, "Reading sizes and dates: 0 of 1 item"},
        {[&] { window.SetDetailsCount(1, 1); }, "Reading sizes and dates: 1 of 1 item"},
        {[&] { window.SetDetailsCount(4'294'967'294u, 4'294'967'295u); },
         "Reading sizes and dates: 4294967294 of 4294967295 items"},
    };
    for (const Line& line : lines) {
        line.set();
        EXPECT_EQ(count->text(), QString::fromUtf8(line.text));
        EXPECT_LE(count->fontMetrics().horizontalAdvance(count->text()),
                  count->contentsRect().width())
            << line.text;
    }
    EXPECT_EQ(window.StopButton()->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(window.rect().contains(window.StopButton()->geometry()));
}

} // namespace
