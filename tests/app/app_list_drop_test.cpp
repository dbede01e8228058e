// The list pane's drop and rebuild over the real Linux namespace in a temporary home: which
// root each kind of dropped folder gives, what the pane then lists, failed drops, the drag-over
// test, rebuilding from the root the pane has, and the bytes of listed names.

#include "AppListTest.h"

#include "Edit.h"
#include "FakeNamespace.h"
#include "FilterComboBox.h"

#include <QDialog>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// Runs with the working directory in a folder that holds folders named like the desktop's
// virtual folders, so that a path looked up relative to it would be found there.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) : previous_(fs::current_path()) {
        fs::current_path(path);
    }
    ~WorkingDirectory() { fs::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    fs::path previous_;
};

class ListDropTest : public ListWindowsTest {
protected:
    void SetUp() override {
        MakeTree(desktop, {"Project/docs/readme.txt", "Project/src/main.cpp", "Project/b.txt"});
        // A removable stick mounted inside the temporary tree, with a volume label.
        stick = root + "/media/stick";
        MakeTree(stick, {"photos/2024/a.jpg", "notes.txt"});
        WriteBytes(options.mountInfoPath, "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                                          "40 28 8:17 / " +
                                              stick + " rw,nosuid - vfat /dev/sdx1 rw\n");
        fs::create_symlink("../../sdx1", root + "/by-label/STICK");
        ns = std::make_unique<LinuxNamespace>(options);
        ListWindowsTest::SetUp();
    }

    std::string stick;
};

// What each kind of folder in tv1 gives the pane: its designator, and the listing down to the
// depth box's 3 levels. The working directory holds "Computer", "Network" and "Trash" folders,
// which must not be taken for the virtual folders of those names.
TEST_F(ListDropTest, EachKindOfFolderRootsThePaneAtWhatDesignatesIt) {
    MakeTree(root + "/cwd", {"Computer/decoy.txt", "Network/decoy.txt", "Trash/decoy.txt"});
    MakeTree(ns->Options().dataHome + "/Trash/files", {"old/", "old.txt"});
    const WorkingDirectory cwd(root + "/cwd");
    struct Case {
        std::vector<std::string> node; // in tv1, from its desktop node
        std::string designator;
        std::string listing;
    };
    const Case cases[] = {
        // The desktop by its directory's path, not by "rfDesktop": the directory's entries,
        // without the desktop's own virtual folders.
        {{}, desktop, "Desktop\r\n\tProject\r\n\t\tdocs\r\n\t\tsrc\r\n\t\tb.txt\r\n"},
        {{"Project"},
         desktop + "/Project",
         "Project\r\n\tdocs\r\n\t\treadme.txt\r\n\tsrc\r\n\t\tmain.cpp\r\n\tb.txt\r\n"},
        {{"Home"}, home, "home\r\n\tDesktop\r\n\t\tProject\r\n"},
        // A drive by its mount point, named by its label.
        {{"Computer", "STICK"}, stick, "STICK\r\n\tphotos\r\n\t\t2024\r\n\tnotes.txt\r\n"},
        // Virtual folders have no path: the search of the special folders finds them.
        {{"Network"}, "rfNetwork", "Network\r\n"},
        {{"Trash"}, "rfRecycleBin", "Trash\r\n\told\r\n\told.txt\r\n"},
    };
    for (const Case& c : cases) {
        Drop(FindNode(Form1->tv1, c.node));
        const std::string what = c.node.empty() ? "Desktop" : c.node.back();
        EXPECT_EQ(Form1->tv2->Root(), c.designator) << what;
        EXPECT_EQ(PaneListing(), c.listing) << what;
        EXPECT_EQ(Form1->tv2->Tree().Selected(), Form1->tv2->Tree().TopNode()) << what;
        ExpectPaneShowsItsNodes();
        EXPECT_TRUE(boxes_.boxes.empty()) << what;
    }
}

// The computer's path is its name: the second special folder designates it, and the pane lists
// every drive with its top folder's items, which the test reads itself.
TEST_F(ListDropTest, TheComputerIsFoundAsTheSecondSpecialFolderAndListsEveryDrive) {
    MakeTree(root + "/cwd", {"Computer/decoy.txt"});
    const WorkingDirectory cwd(root + "/cwd");
    Drop(FindNode(Form1->tv1, {"Computer"}));
    EXPECT_EQ(Form1->tv2->Root(), "rfMyComputer");
    ExpectPaneShowsItsNodes();
    EXPECT_TRUE(boxes_.boxes.empty());

    const std::string listing = PaneListing();
    ASSERT_TRUE(listing.starts_with("Computer\r\n\tFile System\r\n")) << listing;
    EXPECT_TRUE(listing.ends_with("\tSTICK\r\n\t\tphotos\r\n\t\tnotes.txt\r\n")) << listing;
    std::set<std::string> expected;
    for (const std::string& path : WalkedPaths("/", 1))
        expected.insert("File System/" + path);
    expected.insert("File System");
    for (const char* path : {"STICK", "STICK/photos", "STICK/notes.txt"})
        expected.insert(path);
    EXPECT_EQ(ListedPaths(listing), expected);
}

// Dropping the pane's own root again builds it anew: what appeared on disk since shows.
TEST_F(ListDropTest, DroppingThePanesOwnRootBuildsItAnew) {
    const NodeId project = FindNode(Form1->tv1, {"Project"});
    Drop(project);
    ASSERT_EQ(Form1->tv2->Root(), desktop + "/Project");
    MakeTree(desktop + "/Project", {"new/", "new/inner.txt"});
    Drop(project);
    EXPECT_EQ(Form1->tv2->Root(), desktop + "/Project");
    EXPECT_EQ(PaneListing(), "Project\r\n\tdocs\r\n\t\treadme.txt\r\n\tnew\r\n\t\tinner.txt\r\n"
                             "\tsrc\r\n\t\tmain.cpp\r\n\tb.txt\r\n");
    ExpectPaneShowsItsNodes();
    EXPECT_TRUE(boxes_.boxes.empty());
}

// A drop that fails part-way (the depth box holds no number when the pane asks it) leaves the
// pane drawn with what was made; the next drop, with a number back, works normally.
TEST_F(ListDropTest, AFailedDropLeavesThePaneDrawnAndTheNextDropWorks) {
    const NodeId project = FindNode(Form1->tv1, {"Project"});
    Form1->mask1->setText(QStringLiteral("x"));
    Drop(project);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes_.boxes[0].text, "'x' is not a valid integer value.");
    ExpectPaneShowsItsNodes();

    Form1->mask1->setText(QStringLiteral("3"));
    Drop(project);
    EXPECT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(Form1->tv2->Root(), desktop + "/Project");
    EXPECT_EQ(PaneListing(), "Project\r\n\tdocs\r\n\t\treadme.txt\r\n\tsrc\r\n\t\tmain.cpp\r\n"
                             "\tb.txt\r\n");
    ExpectPaneShowsItsNodes();
}

// A folder that vanished after tv1 showed it is no directory, and no special folder designates
// it: the user is told, the pane shows the desktop, and the next drop works.
TEST_F(ListDropTest, AFolderThatNothingDesignatesIsReportedAndThePaneStaysUsable) {
    MakeTree(desktop, {"Gone \xe4/"});
    Form1->tv1->Tree().ResolveRoot(); // tv1 shows the desktop again, with the new folder
    const NodeId gone = FindNode(Form1->tv1, {"Gone \xe4"});
    fs::remove(desktop + "/Gone \xe4");
    // The user is told once the pane is drawn again.
    bool drawnBehindBox = false;
    BoxPresenter recorder = ReplaceBoxPresenter([&](const BoxRequest& box) {
        drawnBehindBox =
            !Form1->tv2->Tree().DrawingSuspended() && Form1->tv2->Model().rowCount() == 1;
        boxes_.boxes.push_back(box);
    });
    Drop(gone);
    ReplaceBoxPresenter(std::move(recorder));
    EXPECT_TRUE(drawnBehindBox);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Message);
    EXPECT_EQ(boxes_.boxes[0].text,
              "\"" + QFile::decodeName(QByteArray::fromStdString(desktop + "/Gone \xe4")) +
                  "\" cannot be listed.");
    EXPECT_TRUE(SameTextAscii(Form1->tv2->Root(), "rfDesktop")) << Form1->tv2->Root();
    EXPECT_TRUE(PaneListing().starts_with("Desktop\r\n\tHome\r\n\tComputer\r\n"));
    ExpectPaneShowsItsNodes();

    Drop(FindNode(Form1->tv1, {"Project"}));
    EXPECT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(Form1->tv2->Root(), desktop + "/Project");
    ExpectPaneShowsItsNodes();
}

// Only tv1 may drop on the list pane.
TEST_F(ListDropTest, ThePaneAcceptsDragsFromTheFolderTreeOnly) {
    TShellTreeView otherTree(*ns);
    struct Case {
        const char* source;
        QObject* object;
        bool accepted;
    };
    const Case cases[] = {
        {"tv1", Form1->tv1, true},
        {"tv2", Form1->tv2, false},
        {"none", nullptr, false},
        {"another folder tree", &otherTree, false},
        {"the filter list", Form1->filter1, false},
    };
    using State = TShellTreeView::TDragState;
    for (const Case& c : cases)
        for (State state : {State::dsDragEnter, State::dsDragMove, State::dsDragLeave}) {
            bool accept = true;
            Form1->tv2->OnDragOver(Form1->tv2, c.object, 5, 5, state, accept);
            EXPECT_EQ(accept, c.accepted) << c.source;
        }
}

// Enter in the depth box builds the pane again from its designator, whatever its letter case;
// the designator stays, and what appeared on disk meanwhile shows.
TEST_F(ListDropTest, RebuildingFromTheDesktopInAnyLetterCaseBuildsThePaneAnew) {
    for (const std::string designator : {"rfDesktop", "rfdesktop", "RFDESKTOP"}) {
        Form1->tv2->SetRoot(stick);
        Form1->tv2->SetRoot(designator);
        const std::string added = "added-" + designator;
        MakeTree(desktop, {added + "/"});
        QTest::keyClick(Form1->mask1, Qt::Key_Return);
        EXPECT_EQ(Form1->tv2->Root(), designator);
        EXPECT_EQ(PaneListing(), "Desktop\r\n"
                                 "\tHome\r\n\t\tDesktop\r\n"
                                 "\tComputer\r\n\t\tFile System\r\n\t\tSTICK\r\n"
                                 "\tNetwork\r\n"
                                 "\tTrash\r\n"
                                 "\t" +
                                     added +
                                     "\r\n"
                                     "\tProject\r\n\t\tdocs\r\n\t\tsrc\r\n\t\tb.txt\r\n")
            << designator;
        ExpectPaneShowsItsNodes();
        fs::remove(desktop + "/" + added);
    }
    EXPECT_TRUE(boxes_.boxes.empty());
}

// Names are listed as the file system holds their bytes: UTF-8, Latin-1 (invalid UTF-8), and
// control characters shown as "?" so that each node stays one line.
TEST_F(ListDropTest, NamesAreListedWithTheirBytes) {
    const std::string folder = "Ordner \xe4";
    MakeTree(desktop,
             {folder + "/caf\xc3\xa9.txt", folder + "/na\xefve.txt", folder + "/tab\there.txt",
              folder + "/line\nbreak.txt", folder + "/\xe6\x97\xa5\xe8\xa8\x98/"});
    Form1->tv1->Tree().ResolveRoot();
    Drop(FindNode(Form1->tv1, {folder}));
    EXPECT_EQ(Form1->tv2->Root(), desktop + "/" + folder);
    // Saved with "Save list", the dialog handing back the path.
    const QString path = QString::fromStdString(root + "/names.txt");
    TSaveDialog::ReplaceRunner([&](QFileDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(root + "/names.txt"), "Ordner \xe4\r\n"
                                              "\t\xe6\x97\xa5\xe8\xa8\x98\r\n"
                                              "\tcaf\xc3\xa9.txt\r\n"
                                              "\tline?break.txt\r\n"
                                              "\tna\xefve.txt\r\n"
                                              "\ttab?here.txt\r\n");
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].text, path + " saved.");
}

// Without a desktop directory the desktop has no path to be dropped by; it is designated by its
// special-folder name, and stays droppable however often it is dropped.
class NoDesktopDirectoryTest : public ListWindowsTest {
protected:
    void SetUp() override {
        fs::remove_all(desktop);
        ListWindowsTest::SetUp();
    }
};

TEST_F(NoDesktopDirectoryTest, TheDesktopCanBeDroppedAgain) {
    for (int drop = 1; drop <= 3; ++drop) {
        Drop(FindNode(Form1->tv1, {}));
        EXPECT_TRUE(SameTextAscii(Form1->tv2->Root(), "rfDesktop")) << Form1->tv2->Root();
        EXPECT_EQ(PaneListing(), "Desktop\r\n\tHome\r\n\tComputer\r\n\t\tFile System\r\n"
                                 "\tNetwork\r\n\tTrash\r\n")
            << "drop " << drop;
        ExpectPaneShowsItsNodes();
        EXPECT_TRUE(boxes_.boxes.empty()) << "drop " << drop;
    }
}

// A namespace of the test's own: virtual folders that only a later special-folder name
// designates, with names the system lacks before it, and one that nothing designates. A base of
// its own, so that it outlives the windows.
struct VirtualFolders {
    VirtualFolders() {
        const auto computer = ns.AddFolder(FakeNamespace::kDesktop, "Computer");
        ns[computer].parsing = "Computer";
        ns.SetSpecialFolder(TRootFolder::rfMyComputer, computer);
        const auto printers = ns.AddFolder(FakeNamespace::kDesktop, "Printers");
        ns[printers].parsing = "::{2227A280-3AEA-1069-A2DE-08002B30309D}";
        ns.AddTree(printers, {"Laser/", "Laser/queue/", "Inkjet/"});
        ns.SetSpecialFolder(TRootFolder::rfPrinters, printers);
        const auto phone = ns.AddFolder(FakeNamespace::kDesktop, "Phone");
        ns[phone].parsing = "::{0DB7E03F-FC29-4DC6-9020-FF41B59E513A}";
        ns.AddTree(phone, {"DCIM/"});
    }
    FakeNamespace ns;
};

class VirtualFolderDropTest : public VirtualFolders, public WindowsTest {
protected:
    void SetUp() override {
        ReplaceProgramNamespace(&ns);
        WindowsTest::SetUp();
    }
    void TearDown() override {
        WindowsTest::TearDown();
        ReplaceProgramNamespace(nullptr);
    }
};

TEST_F(VirtualFolderDropTest, ALaterSpecialFolderIsFoundPastNamesTheSystemLacks) {
    Drop(FindNode(Form1->tv1, {"Printers"}));
    EXPECT_EQ(Form1->tv2->Root(), "rfPrinters");
    EXPECT_EQ(PaneListing(), "Printers\r\n\tInkjet\r\n\tLaser\r\n\t\tqueue\r\n");
    EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(VirtualFolderDropTest, AVirtualFolderThatNothingDesignatesIsReported) {
    Drop(FindNode(Form1->tv1, {"Phone"}));
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Message);
    EXPECT_EQ(boxes_.boxes[0].text, "\"Phone\" cannot be listed.");
    EXPECT_TRUE(SameTextAscii(Form1->tv2->Root(), "rfDesktop")) << Form1->tv2->Root();
    EXPECT_EQ(PaneListing(), "Desktop\r\n\tComputer\r\n\tPhone\r\n\tPrinters\r\n");
    ExpectPaneShowsItsNodes();
    // The next drop works.
    Drop(FindNode(Form1->tv1, {"Printers"}));
    EXPECT_EQ(Form1->tv2->Root(), "rfPrinters");
    EXPECT_EQ(boxes_.boxes.size(), 1u);
}

} // namespace
