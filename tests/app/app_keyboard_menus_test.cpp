// The main job without the mouse: the context menus that the Menu key and Shift+F10 open at the
// current row, "List Folder" in the folder tree's menu, and "Save List..." and "Help" in the list
// pane's. Offscreen, over a temporary home; the same through the desktop's accessibility bus with
// the X server's keys is app_atspi_test.

#include "AppListTest.h"
#include "ContextMenu.h"
#include "SaveDialogUser.h"

#include "Controls.h"
#include "Unit3.h"

#include <QMenu>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

const QStringList kFolderTreeMenu{"Open", "Rename", "Copy Path", "", "List Folder"};
const QStringList kListPaneMenu{"Open", "Rename",       "Copy Path", "Copy List",
                                "",     "Save List...", "Help"};

class KeyboardMenusTest : public ListWindowsTest {
protected:
    void SetUp() override {
        MakeTree(desktop, {"Project/docs/readme.txt", "Project/src/main.cpp", "Project/b.txt",
                           "Other/one.txt"});
        out = root + "/out";
        fs::create_directories(out);
        ListWindowsTest::SetUp();
        TSaveDialog::ReplaceRunner([this](QFileDialog& dialog) { return user.Run(dialog); });
        ShowMainWindow();
    }

    // Makes node the folder tree's current row, as the arrow keys do.
    static void MoveTo(TShellTreeView* view, NodeId node) {
        view->setFocus();
        view->setCurrentIndex(view->IndexOf(node));
    }

    // Chooses the entry `text` of the menu the key opens on view.
    static void ChooseWithKey(TShellTreeView* view, Qt::Key key, Qt::KeyboardModifiers modifiers,
                              const QString& text, const QStringList& entries) {
        WithKeyboardContextMenu(*view, key, modifiers, [&](QMenu& menu) {
            EXPECT_EQ(MenuTexts(menu), entries);
            // Below the current row, its left edge within the row: the row stays in sight.
            const QRect row = view->visualRect(view->currentIndex());
            const QPoint at = view->viewport()->mapFromGlobal(menu.pos());
            EXPECT_TRUE(at.x() >= row.left() && at.x() <= row.right() &&
                        at.y() >= row.bottom() - 1 && at.y() <= row.bottom() + 2)
                << at.x() << "," << at.y() << " not below the row";
            QAction* entry = MenuEntry(menu, text);
            ASSERT_NE(entry, nullptr);
            menu.setActiveAction(entry);
            QTest::keyClick(&menu, Qt::Key_Return);
        });
    }

    std::string out;
    SaveDialogUser user{root};
};

struct KeyCase {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const KeyCase kKeys[] = {
    {"the Menu key", Qt::Key_Menu, Qt::NoModifier},
    {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
};

// "List Folder" lists the folder as a drop of it does: the same listing, the folder tree's
// selection on it; F10 without Shift opens nothing.
TEST_F(KeyboardMenusTest, ListFolderListsTheCurrentFolderAsADropDoes) {
    Drop(FindNode(Form1->tv1, {"Project"}));
    const std::string dropped = PaneListing();
    ASSERT_EQ(dropped, "Project\r\n\tdocs\r\n\t\treadme.txt\r\n\tsrc\r\n\t\tmain.cpp\r\n"
                       "\tb.txt\r\n");
    Drop(FindNode(Form1->tv1, {"Other"}));
    const std::string other = PaneListing();

    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.what);
        const NodeId project = FindNode(Form1->tv1, {"Project"});
        MoveTo(Form1->tv1, project);
        ChooseWithKey(Form1->tv1, c.key, c.modifiers, QStringLiteral("List Folder"),
                      kFolderTreeMenu);
        EXPECT_EQ(PaneListing(), dropped);
        EXPECT_EQ(Form1->tv1->Tree().Selected(), project);
        ExpectPaneShowsItsNodes();
        Drop(FindNode(Form1->tv1, {"Other"}));
        ASSERT_EQ(PaneListing(), other);
    }

    QTest::keyClick(Form1->tv1, Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// A right click on a row that is not the current one lists the row clicked, as a drag of it does.
TEST_F(KeyboardMenusTest, ListFolderFromARightClickListsTheRowClicked) {
    MoveTo(Form1->tv1, FindNode(Form1->tv1, {"Other"}));
    const NodeId project = FindNode(Form1->tv1, {"Project"});
    WithContextMenu(*Form1->tv1, Form1->tv1->IndexOf(project), [](QMenu& menu) {
        QAction* entry = MenuEntry(menu, QStringLiteral("List Folder"));
        ASSERT_NE(entry, nullptr);
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(entry).center());
    });
    EXPECT_TRUE(PaneListing().starts_with("Project\r\n"));
    EXPECT_EQ(Form1->tv1->Tree().Selected(), project);
}

// "Save List..." saves as "Save list" does, the same dialog and the same file; "Help" opens the
// help window.
TEST_F(KeyboardMenusTest, SaveListAndHelpInTheListPanesMenuDoWhatTheButtonsDo) {
    Drop(FindNode(Form1->tv1, {"Project"}));
    user.typed.push_back({QString::fromStdString(out + "/by-mouse")});
    QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("by-keys-") + (c.key == Qt::Key_Menu ? "menu" : "f10");
        user.typed.push_back({QString::fromStdString(out + "/" + name)});
        MoveTo(Form1->tv2, FindNode(Form1->tv2, {"src", "main.cpp"}));
        ChooseWithKey(Form1->tv2, c.key, c.modifiers, QStringLiteral("Save List..."),
                      kListPaneMenu);
        EXPECT_EQ(ReadBytes(out + "/" + name + ".txt"), ReadBytes(out + "/by-mouse.txt"));
    }
    EXPECT_EQ(ReadBytes(out + "/by-mouse.txt"), PaneListing());
    EXPECT_EQ(user.typed.size(), 3U);
    EXPECT_EQ(boxes_.boxes.size(), 3U); // "... saved." after each

    ASSERT_FALSE(Form3->isVisible());
    MoveTo(Form1->tv2, Form1->tv2->Tree().TopNode());
    ChooseWithKey(Form1->tv2, Qt::Key_Menu, Qt::NoModifier, QStringLiteral("Help"), kListPaneMenu);
    EXPECT_TRUE(Form3->isVisible());
}

} // namespace
