// "Save list" when the file system turns against it after the dialog: a file system that is full,
// the chosen folder removed, the chosen file replaced by a folder. Each gives its error box and
// no confirmation, and nothing that was there before is lost.

#include "AppListPaneTest.h"
#include "ListingWriter.h"

#include <QDialog>
#include <QFileDialog>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

using namespace ravelmark;
using namespace ravelmark::testing;
namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

class SaveFaultTest : public ListPaneTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        dir = temp.path().toStdString();
        ListPaneTest::SetUp();
        ASSERT_FALSE(Pane().Empty());
        WriteListing(Pane(), [this](std::string_view line) { listing.append(line); });
    }

    // Clicks "Save list" with `path` chosen in the dialog; `meanwhile` runs after the name is
    // chosen and before the dialog returns, as another program might act at that moment.
    void Save(const std::string& path, const std::function<void()>& meanwhile = {}) {
        TSaveDialog::ReplaceRunner([&](QFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(path));
            if (meanwhile)
                meanwhile();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
        TSaveDialog::ReplaceRunner({});
    }

    // The boxes shown since the last call, as (error?, text).
    std::vector<std::pair<bool, std::string>> TakeBoxes() {
        std::vector<std::pair<bool, std::string>> out;
        for (const BoxRequest& box : boxes_.boxes)
            out.emplace_back(box.kind == BoxKind::Error, box.text.toStdString());
        boxes_.boxes.clear();
        return out;
    }
    static std::vector<std::pair<bool, std::string>> ErrorBox(const std::string& text) {
        return {{true, text}};
    }

    QTemporaryDir temp;
    std::string dir;
    std::string listing; // what the pane writes
};

TEST_F(SaveFaultTest, ASmallFileSystemThatIsFullGivesTheWriteErrorAndKeepsTheEarlierFile) {
    const std::string mount = dir + "/small";
    fs::create_directory(mount);
    if (::mount("ravelmark-test", mount.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount};

    const std::string kept = mount + "/kept.txt";
    const std::string fresh = mount + "/fresh.txt";
    WriteBytes(kept, "earlier listing\r\n");
    // Filled to the last byte: whole pages first, then single bytes into the last one.
    const std::string filler = mount + "/filler";
    const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'f');
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    while (::write(fd, page.data(), 1) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);

    for (const std::string& target : {kept, fresh}) {
        Save(target);
        EXPECT_EQ(TakeBoxes(), ErrorBox("Cannot write file " + target + ".")) << target;
    }
    EXPECT_EQ(ReadBytes(kept), "earlier listing\r\n");
    EXPECT_EQ(Names(mount), (std::set<std::string>{"filler", "kept.txt"}));

    // With room again, the same save goes through: it was the space that failed.
    fs::remove(filler);
    Save(kept);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::pair<bool, std::string>>{
                               {false, kept + " saved."}}));
    EXPECT_EQ(ReadBytes(kept), listing);
}

TEST_F(SaveFaultTest, TheFolderRemovedAfterTheDialogGivesTheCreateErrorAndMakesNothing) {
    const std::string folder = dir + "/chosen";
    fs::create_directory(folder);
    const std::string target = folder + "/list.txt";
    Save(target, [&] { fs::remove_all(folder); });
    EXPECT_EQ(TakeBoxes(), ErrorBox("Cannot create file " + target + "."));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SaveFaultTest, TheFileReplacedByAFolderAfterTheDialogGivesTheCreateErrorAndKeepsTheFolder) {
    const std::string target = dir + "/list.txt";
    WriteBytes(target, "earlier listing\r\n");
    Save(target, [&] {
        fs::remove(target);
        fs::create_directory(target);
        WriteBytes(target + "/inside.txt", "inside\r\n");
    });
    EXPECT_EQ(TakeBoxes(), ErrorBox("Cannot create file " + target + "."));
    ASSERT_TRUE(fs::is_directory(target));
    EXPECT_EQ(Names(target), std::set<std::string>{"inside.txt"});
    EXPECT_EQ(ReadBytes(target + "/inside.txt"), "inside\r\n");
    EXPECT_EQ(Names(dir), std::set<std::string>{"list.txt"});
}

// A backup that a save killed while writing a file in place left beside it (with its record,
// unlocked): the next save into that folder tells of it before its own confirmation, whatever
// file it saves, and leaves the backup where it is.
TEST_F(SaveFaultTest, ASaveIntoAFolderWithABackupOfAKilledSaveTellsOfIt) {
    const std::string cut = dir + "/list.txt";
    const std::string backup = dir + "/.ravelmark-backup-k1lled00";
    WriteBytes(cut, "Proj");
    WriteBytes(backup, "earlier listing\r\n");
    WriteBytes(backup + ".of", "list.txt\n");
    const std::string told = "An earlier save of " + cut +
                             " was interrupted; its earlier contents are in " + backup + ".";
    for (const std::string& target : {dir + "/other.txt", cut}) {
        Save(target);
        EXPECT_EQ(TakeBoxes(), (std::vector<std::pair<bool, std::string>>{
                                   {false, told}, {false, target + " saved."}}))
            << target;
        EXPECT_EQ(ReadBytes(backup), "earlier listing\r\n");
    }
    EXPECT_EQ(ReadBytes(cut), listing);
}

} // namespace
