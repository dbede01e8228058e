// The main job end to end, on a real X server: a folder dragged with the mouse from the folder
// tree onto the list pane, the pane saved through the real save dialog, and the file read back.
// Qt's drag loop runs only on a real window system, hence Xvfb.

#include "AppListTest.h"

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
    SaveDialogUser user;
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
    EXPECT_EQ(fs::directory_iterator(out)->path().filename(), "list.txt");
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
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

} // namespace
