// The main job end to end, on a real X server: a folder dragged with the mouse from the folder
// tree onto the list pane, the pane saved through the real save dialog, and the file read back.
// Qt's drag loop runs only on a real window system, hence Xvfb.

#include "AppListTest.h"
#include "SaveDialogUser.h"
#include "Edit.h"
#include "ListingFile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include <QTimer>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

class ListDragTest : public ListWindowsTest {
protected:
    void SetUp() override {
        MakeTree(desktop, {"Project/docs/readme.txt", "Project/docs/Notes 10.txt",
                           "Project/docs/Notes 9.txt", "Project/src/main.cpp",
                           "Project/src/deep/deeper/x.txt", "Project/empty/", "Project/b.txt",
                           "Project/A.txt", "Project/.git/config", "Project/.env"});
        ListWindowsTest::SetUp();
        ShowMainWindow();
    }

    // The centre of a node's row in tv1's viewport.
    static QPoint RowCentre(NodeId node) {
        TShellTreeView* tree = Form1->tv1;
        const QRect rect = tree->visualRect(tree->IndexOf(node));
        EXPECT_TRUE(rect.isValid());
        return rect.center();
    }

    // Presses the left button on `from` in tv1's viewport, moves past the drag distance and,
    // once the drag runs, moves over `target` and releases there. QDrag::exec runs its own
    // loop until the release, so the second half is sent from a timer inside that loop. Returns
    // whether a drag ran; a drag that the release did not end is cancelled with Escape.
    static bool DragFromTv1(QPoint from, QWidget* target, QPoint to) {
        QWidget* source = Form1->tv1->viewport();
        bool dragged = false;
        QTimer poll;
        int ticks = 0;
        QObject::connect(&poll, &QTimer::timeout, Form1, [&] {
            if (TShellTreeView::DragSource() == nullptr) {
                if (++ticks > 200)
                    poll.stop();
                return;
            }
            if (!dragged) {
                dragged = true;
                QTest::mouseMove(target, to + QPoint(-12, -6));
                QTest::mouseMove(target, to);
                QTest::mouseRelease(target, Qt::LeftButton, {}, to);
                return;
            }
            // Still dragging after the release: end it rather than wait for ever.
            ADD_FAILURE() << "the release did not end the drag";
            QTest::keyClick(target, Qt::Key_Escape);
        });
        poll.start(20);
        QTest::mousePress(source, Qt::LeftButton, {}, from);
        QTest::mouseMove(source, from + QPoint(2, 1)); // within the drag distance: no drag yet
        EXPECT_EQ(TShellTreeView::DragSource(), nullptr);
        QTest::mouseMove(source, from + QPoint(0, 30)); // out of it: the drag runs until released
        poll.stop();
        if (!dragged) // no drag started: the button still has to come up
            QTest::mouseRelease(source, Qt::LeftButton, {}, from + QPoint(0, 30));
        // The end of a drag posts a release for the window under the pointer; delivered now,
        // it cannot end the next drag the moment it starts.
        QCoreApplication::processEvents();
        return dragged;
    }
};

TEST_F(ListDragTest, AFolderDraggedOntoThePaneIsListedAndSavedAsTyped) {
    const std::string project = desktop + "/Project";
    const NodeId node = FindNode(Form1->tv1, {"Project"});
    ASSERT_NE(node, kNoNode);
    ASSERT_NE(Form1->tv1->Tree().Selected(), node);
    // Released over a node deep in the pane: the whole pane is the target.
    TShellTreeView* pane = Form1->tv2;
    const QPoint over = pane->visualRect(pane->Model().index(0, 0)).center();
    ASSERT_TRUE(DragFromTv1(RowCentre(node), pane->viewport(), over));

    EXPECT_EQ(Form1->tv1->Tree().Selected(), node) << "the dragged node is tv1's selection";
    EXPECT_EQ(pane->Root(), project);
    ExpectPaneShowsItsNodes();
    EXPECT_TRUE(boxes_.boxes.empty());

    // Saved through the real dialog: the user goes to a folder by typing its path, then types a
    // name without an extension.
    const std::string out = root + "/out";
    fs::create_directories(out);
    SaveDialogUser user(root);
    user.typed = {{QString::fromStdString(out), QStringLiteral("list")}};
    TSaveDialog::ReplaceRunner([&](QFileDialog& dialog) { return user.Run(dialog); });
    QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);

    ASSERT_EQ(user.names.size(), 1u);
    EXPECT_EQ(user.names[0], "*.txt");
    const QString saved = QString::fromStdString(out + "/list.txt");
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Message);
    EXPECT_EQ(boxes_.boxes[0].text, saved + " saved.");
    const std::string listing = ReadBytes(out + "/list.txt");
    // Folders first, then names in natural order whatever their case; hidden names left out;
    // three levels: the root, its items, and theirs, whose own items were never loaded.
    EXPECT_EQ(listing, "Project\r\n"
                       "\tdocs\r\n"
                       "\t\tNotes 9.txt\r\n"
                       "\t\tNotes 10.txt\r\n"
                       "\t\treadme.txt\r\n"
                       "\tempty\r\n"
                       "\tsrc\r\n"
                       "\t\tdeep\r\n"
                       "\t\tmain.cpp\r\n"
                       "\tA.txt\r\n"
                       "\tb.txt\r\n");
    EXPECT_EQ(ListedPaths(listing), WalkedPaths(project, 2));
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(out))
        made.push_back(entry.path().filename().string());
    EXPECT_EQ(made, std::vector<std::string>{"list.txt"});
}

// The paths below `dir`, down to `levels`, as the folder trees list them, walked here with
// plain stat and readdir: links to folders followed, a link back to a folder on its own path
// not entered, names beginning with "." or listed in ".hidden" left out, control bytes shown
// as "?".
void WalkFollowingLinks(const std::string& dir, const std::string& shown, int levels,
                        std::vector<std::pair<dev_t, ino_t>>& open, std::set<std::string>& out) {
    std::set<std::string> hidden;
    std::ifstream list(dir + "/.hidden");
    for (std::string line; std::getline(list, line);)
        hidden.insert(line);
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr)
        return;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name.front() == '.' || hidden.count(name) != 0)
            continue;
        std::string text = name;
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        const std::string path = shown.empty() ? text : shown + "/" + text;
        out.insert(path);
        struct stat st {};
        if (levels <= 1 || ::stat((dir + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(open.begin(), open.end(), id) != open.end())
            continue;
        open.push_back(id);
        WalkFollowingLinks(dir + "/" + name, path, levels - 1, open, out);
        open.pop_back();
    }
    ::closedir(stream);
}

// A large real tree: a folder holding /usr, dragged at depth 12. The listing names exactly
// what a walk of the same tree finds.
TEST_F(ListDragTest, AFolderHoldingUsrIsListedAsAWalkOfItFinds) {
    const std::string holder = desktop + "/Holder";
    fs::create_directories(holder);
    fs::create_directory_symlink("/usr", holder + "/usr");
    Form1->mask1->setText(QStringLiteral("12"));
    Form1->tv1->Tree().ResolveRoot(); // the desktop read again, now with the holder on it
    const NodeId node = FindNode(Form1->tv1, {"Holder"});
    ASSERT_NE(node, kNoNode);
    TShellTreeView* pane = Form1->tv2;
    ASSERT_TRUE(DragFromTv1(RowCentre(node), pane->viewport(), QPoint(40, 40)));
    ASSERT_EQ(pane->Root(), holder);

    const std::string saved = root + "/usr-listing.txt";
    WriteListingFile(pane->Tree(), QString::fromStdString(saved));
    const std::string listing = ReadBytes(saved);
    // Every folder on the way from "/" to the holder is open while the walk runs below it.
    std::vector<std::pair<dev_t, ino_t>> open;
    std::string prefix;
    for (const auto& part : fs::path(holder)) {
        prefix = part == "/" ? std::string("/") : (fs::path(prefix) / part).string();
        struct stat st {};
        ASSERT_EQ(::stat(prefix.c_str(), &st), 0) << prefix;
        open.emplace_back(st.st_dev, st.st_ino);
    }
    std::set<std::string> walked;
    WalkFollowingLinks(holder, "", 11, open, walked);
    const std::set<std::string> listed = ListedPaths(listing);
    EXPECT_GT(listed.size(), 1000u) << "a folder holding /usr lists much";
    EXPECT_EQ(listed, walked);
}

// Released anywhere but on the list pane, the drag does nothing.
TEST_F(ListDragTest, ADragReleasedElsewhereLeavesThePaneAsItWas) {
    const NodeId node = FindNode(Form1->tv1, {"Project"});
    ASSERT_NE(node, kNoNode);
    const std::string before = PaneListing();
    struct Case {
        const char* where;
        QWidget* target;
    };
    const Case cases[] = {
        {"tv1 itself", Form1->tv1->viewport()},
        {"the top strip", Form1->Panel1},
    };
    for (const Case& c : cases) {
        const QPoint to(c.target->width() / 2, c.target->height() - 4);
        EXPECT_TRUE(DragFromTv1(RowCentre(node), c.target, to)) << c.where;
        EXPECT_EQ(Form1->tv2->Root(), "rfMyComputer") << c.where;
        EXPECT_EQ(PaneListing(), before) << c.where;
        EXPECT_TRUE(boxes_.boxes.empty()) << c.where;
    }
}

// The items of a dropped folder in the collation order of the user's locale: accented letters
// with their base letters, as in English, or after "z", as in Swedish. The test runs in the C
// locale with the others, and on its own with LANG set to English or Swedish and no LC_ALL or
// LC_COLLATE (tests/app/CMakeLists.txt).
TEST_F(ListDragTest, ADroppedFolderIsListedInTheCollationOrderOfTheLocale) {
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    const bool swedish = locale.starts_with("sv_SE");
    ASSERT_TRUE(swedish || locale.starts_with("C.") || locale.starts_with("en_US")) << locale;

    MakeTree(desktop, {"Fruit/Apfel", "Fruit/\xc3\x84pfel", "Fruit/Birne", "Fruit/École",
                       "Fruit/Ecole", "Fruit/zebra"});
    Form1->tv1->Tree().ResolveRoot(); // the desktop read again, now with the folder on it
    const NodeId node = FindNode(Form1->tv1, {"Fruit"});
    ASSERT_NE(node, kNoNode);
    TShellTreeView* pane = Form1->tv2;
    ASSERT_TRUE(DragFromTv1(RowCentre(node), pane->viewport(), QPoint(40, 40)));
    ASSERT_EQ(pane->Root(), desktop + "/Fruit");
    ExpectPaneShowsItsNodes();

    const std::string saved = root + "/fruit.txt";
    WriteListingFile(pane->Tree(), QString::fromStdString(saved));
    const std::string listing = ReadBytes(saved);
    if (swedish)
        EXPECT_EQ(listing, "Fruit\r\n\tApfel\r\n\tBirne\r\n\tEcole\r\n\tÉcole\r\n"
                           "\tzebra\r\n\t\xc3\x84pfel\r\n");
    else
        EXPECT_EQ(listing, "Fruit\r\n\tApfel\r\n\t\xc3\x84pfel\r\n\tBirne\r\n\tEcole\r\n"
                           "\tÉcole\r\n\tzebra\r\n");
}

} // namespace
