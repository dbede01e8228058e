/*
 * Checks how a folder tree is saved to disk and how the message after a save is worded. The
 * fixture fills a tree with a long listing and gives each test its own temporary directory; the
 * tests then save into it, read the raw bytes back and list the directory for leftovers. Errors
 * are compared as text, class name included, and the write failure is provoked in a forked child
 * so that its limit never reaches the test process.
 */
#include "Exceptions.h"
#include "FakeNamespace.h"
#include "FolderTree.h"
#include "ListingFile.h"
#include "LongListingTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ravelmark;

namespace {

class ListingFileTest : public ::testing::Test {
protected:
    FakeNamespace ns;
    // Declared after ns because it is built from it: members are initialised in this order and
    // destroyed in reverse.
    FolderTree tree{ns};
    QTemporaryDir dir;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ravelmark::testing::BuildLongListingTree(ns, tree, 3000);
    }

    static QByteArray Read(const QString& path) {
        QFile file(path);
        // The marker keeps a file that cannot be opened distinct from an empty one, which the
        // empty-pane test relies on.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Catches the base class but reports ClassName(), so callers can tell EFCreateError from
    // EWriteError. Exceptions of other types pass through.
    std::string Failure(const QString& path) {
        try {
            WriteListingFile(tree, path);
        } catch (const EStreamError& e) {
            return std::string(e.ClassName()) + ": " + e.Message();
        }
        return "no error";
    }
};

TEST_F(ListingFileTest, WritesTheListingAndReplacesAnEarlierFileWhole) {
    const QString path = dir.filePath("list.txt");
    // One MiB of 'x' makes leftovers visible: a save that overwrote without shortening would leave
    // a run of them after the last line.
    WriteFile(path, QByteArray(1 << 20, 'x')); // longer than the listing
    WriteListingFile(tree, path);
    const QByteArray bytes = Read(path);
    EXPECT_TRUE(bytes.startsWith("root\r\n\tsub\r\n\t\tfile-with-a-rather-long-name-0.txt\r\n"));
    EXPECT_TRUE(bytes.endsWith("name-999.txt\r\n"));
    // 3000 files plus the "root" and "sub" lines.
    EXPECT_EQ(bytes.count("\r\n"), 3002);
    // Looks for "xx", since a single x occurs in every ".txt".
    EXPECT_FALSE(bytes.contains('x' + QByteArray("x")));
    // Saving twice gives the same bytes, and leaves no temporary file behind.
    WriteListingFile(tree, path);
    EXPECT_EQ(Read(path), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.txt"});
}

TEST_F(ListingFileTest, AnEmptyPaneGivesZeroBytes) {
    tree.ClearNodes();
    const QString path = dir.filePath("empty.txt");
    WriteListingFile(tree, path);
    EXPECT_EQ(Read(path), QByteArray());
}

TEST_F(ListingFileTest, FilesThatCannotBeCreatedRaiseTheCreationError) {
    const QString missing = dir.filePath("no/such/folder/list.txt");
    const QString folder = dir.filePath("a-folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("a-folder"));
    // 304 characters, beyond the 255-byte name limit usual on Linux file systems.
    const QString tooLong = dir.filePath(QString(300, QLatin1Char('n')) + ".txt");
    for (const QString& path : {missing, folder, tooLong}) {
        EXPECT_EQ(Failure(path),
                  "EFCreateError: Cannot create file " + QFile::encodeName(path).toStdString());
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
}

TEST_F(ListingFileTest, AFailedWriteKeepsTheEarlierFileUntouched) {
    // A file-size limit in a child process stands in for a full disk.
    const QString path = dir.filePath("kept.txt");
    const QString fresh = dir.filePath("new.txt");
    WriteFile(path, "earlier listing\r\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process; ignored, it lets the write fail with an error that
        // the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto expected = [](const QString& at) {
            return "EWriteError: Cannot write file " + QFile::encodeName(at).toStdString();
        };
        // _exit skips destructors, so the child does not delete the temporary directory that the
        // parent still inspects. The exit code carries both results back.
        _exit(Failure(path) == expected(path) && Failure(fresh) == expected(fresh) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(path), QByteArray("earlier listing\r\n"));
    // Neither the temporary file nor an empty new target is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.txt"});
}

// The closing box: a form with sizes and dates adds what the listing lacks (the folders not
// read, the depth not among them; the items without size or date); the plain listing and the
// forms without details say "saved." alone.
TEST(SavedTextTest, FormsWithDetailsTellWhatTheListingLacks) {
    const auto totals = [](std::uint64_t unread, std::uint64_t unknown) {
        ListingTotals t;
        t.unread = unread;
        t.unknown = unknown;
        return t;
    };
    // The first three rows pass nonzero totals to show that they are ignored. In the others 0
    // drops a sentence, 1 takes the singular and 2 or 5 the plural.
    const struct {
        ListingForm form;
        ListingTotals totals;
        const char* text;
    } cases[] = {
        {ListingForm::kText, totals(3, 4), "/o/l saved."},
        {ListingForm::kTreeLines, totals(3, 4), "/o/l saved."},
        {ListingForm::kMarkdown, totals(3, 4), "/o/l saved."},
        {ListingForm::kCsv, totals(0, 0), "/o/l saved."},
        {ListingForm::kCsv, totals(1, 0), "/o/l saved. 1 folder could not be read."},
        {ListingForm::kJson, totals(0, 1), "/o/l saved. 1 item has no size or date."},
        {ListingForm::kWebPage, totals(2, 5),
         "/o/l saved. 2 folders could not be read. 5 items have no size or date."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SavedText(QStringLiteral("/o/l"), c.form, c.totals), QString::fromUtf8(c.text))
            << c.text;
}

} // namespace
