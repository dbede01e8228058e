// The file-type filter on the main window: the built-in entries, which items the list pane keeps
// under each mask, and how many rebuilds picks, Backspace and a failing rebuild cost.

#include "AppListPaneTest.h"

#include <QAbstractItemView>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

class FilterTest : public ListPaneTest {
protected:
    void SetUp() override {
        ListPaneTest::SetUp();
        const auto root = ns.AddFolder(FakeNamespace::kDesktop, "Project.old");
        ns.AddTree(root, {"setup.exe", "tool.EXE", "setup.ex", "README", "photo.jpg", "shot.JPG",
                          "pic.png", "pic.jp", "letter.doc", "letter.do", "letter.docx", "ends.",
                          "song.mp3", "Backup.old/inside.doc", "Backup.old/sub/", "Letters/a.txt",
                          "drive/x.doc"});
        ns[ns.Find("/desktop/Project.old/drive")].display = "Data.1 (D:)";
        // Every notification passes through here on its way to the window's handler.
        auto handler = Form1->filter1->OnChange;
        Form1->filter1->OnChange = [this, handler] {
            ++notifications_;
            handler();
        };
    }

    static TFilterComboBox* List() { return Form1->filter1; }

    // Roots the pane at Project.old/ as a drop leaves it; the filter's state is untouched.
    void RootAtProject() {
        Form1->tv2->SetRoot(kProject);
        Form1->RebuildList();
        resets_ = 0;
        notifications_ = 0;
    }

    // Opens the list and clicks the entry.
    static void PickByMouse(int index) {
        List()->showPopup();
        QAbstractItemView* view = List()->view();
        ASSERT_TRUE(view->isVisible());
        const QRect row = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_FALSE(view->isVisible());
    }

    static bool Shown(const std::string& path) { return PaneNode(path) != kNoNode; }

    int notifications_ = 0;
    static constexpr const char* kProject = "/desktop/Project.old";
};

TEST_F(FilterTest, StartsWithTheSevenBuiltInEntriesAndTheFirstSelected) {
    const std::vector<FilterEntry> expected = {
        {"All files (*.*)", "*.*"},
        {"Programs (*.exe;*.com)", "*.exe;*.com"},
        {"Documents (*.doc)", "*.doc"},
        {"Quen Drawings (*.dxf;*.ord)", "*.dxf;*.ord"},
        {"Images (*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.cpt;*.wmf)",
         "*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.cpt;*.wmf"},
        {"Music Files (*.mp3)", "*.mp3"},
        {"Other...", "*."},
    };
    EXPECT_EQ(List()->Filter(), kBuiltInFilter);
    EXPECT_EQ(List()->Entries(), expected);
    ASSERT_EQ(List()->count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(List()->itemText(i).toStdString(),
                  expected[static_cast<std::size_t>(i)].description);
    EXPECT_EQ(List()->ItemIndex(), 0);
    EXPECT_EQ(List()->currentText(), "All files (*.*)");
    EXPECT_FALSE(List()->isEditable());
    EXPECT_EQ(Form1->FilterGuardValue(), 1);

    // Selecting by index notifies nothing, not even for "Other...".
    for (int index : {3, 6, 0}) {
        List()->SetItemIndex(index);
        EXPECT_EQ(List()->ItemIndex(), index);
        EXPECT_EQ(List()->Description(), expected[static_cast<std::size_t>(index)].description);
        EXPECT_EQ(List()->Mask(), expected[static_cast<std::size_t>(index)].mask);
    }
    EXPECT_EQ(notifications_, 0);
    EXPECT_EQ(resets_, 0);
    EXPECT_TRUE(Form2->isHidden());
    EXPECT_EQ(Form1->FilterGuardValue(), 1);
}

// The items the pane keeps under each built-in mask: the test reads only the displayed name's
// extension, folders are treated as files, and the root node is never tested.
TEST_F(FilterTest, PaneKeepsTheItemsWhoseExtensionPassesTheSelectedMask) {
    struct Case {
        int entry;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    const Case cases[] = {
        {0,
         {"setup.exe", "tool.EXE", "shot.JPG", "Backup.old", "Backup.old/inside.doc",
          "Backup.old/sub", "ends.", "Data.1 (D:)/x.doc"},
         {}},
        {1,
         // A lone "." passes every mask that holds "*.".
         {"setup.exe", "setup.ex", "README", "Letters", "Data.1 (D:)", "ends."},
         {"tool.EXE", "photo.jpg", "letter.doc", "Backup.old", "Letters/a.txt",
          "Data.1 (D:)/x.doc"}},
        {2,
         {"letter.doc", "letter.do", "Letters", "Data.1 (D:)", "Data.1 (D:)/x.doc", "README"},
         {"letter.docx", "setup.exe", "Backup.old", "Backup.old/inside.doc", "Backup.old/sub",
          "Letters/a.txt"}},
        {4, {"photo.jpg", "pic.jp", "README"}, {"shot.JPG", "pic.png", "song.mp3"}},
        {5, {"song.mp3", "README"}, {"photo.jpg", "setup.exe"}},
        {6,
         {"ends.", "README", "Letters", "Data.1 (D:)"},
         {"setup.exe", "song.mp3", "Letters/a.txt"}},
    };
    Form1->tv2->SetRoot(kProject);
    for (const Case& c : cases) {
        SCOPED_TRACE(List()->Entries()[static_cast<std::size_t>(c.entry)].description);
        List()->SetItemIndex(c.entry);
        QTest::keyClick(Form1->mask1, Qt::Key_Return);

        EXPECT_TRUE(boxes_.boxes.empty());
        EXPECT_EQ(PaneNodes().front(), "Project.old");
        for (const std::string& name : c.shown)
            EXPECT_TRUE(Shown("Project.old/" + name)) << name;
        for (const std::string& name : c.hidden)
            EXPECT_FALSE(Shown("Project.old/" + name)) << name;
    }
    // A folder all of whose items were refused stays, empty and without its mark.
    const NodeId letters = PaneNode("Project.old/Letters");
    ASSERT_NE(letters, kNoNode);
    EXPECT_EQ(Pane().ChildCount(letters), 0u);
    EXPECT_FALSE(Pane().Expandable(letters));
}

// A pick by the user notifies twice and rebuilds the pane once, with the picked mask, and leaves
// the counter where it was.
TEST_F(FilterTest, EachPickByMouseOrKeyboardRebuildsOnce) {
    enum class Way { Mouse, Down, Up, Typing };
    struct Case {
        Way way;
        int index; // mouse: the entry clicked
        const char* typed;
        int selected;
    };
    const Case cases[] = {
        {Way::Mouse, 2, "", 2},   {Way::Down, 0, "", 3},    {Way::Up, 0, "", 2},
        {Way::Typing, 0, "M", 5}, {Way::Typing, 0, "P", 1}, {Way::Mouse, 4, "", 4},
        {Way::Mouse, 4, "", 4},   {Way::Typing, 0, "A", 0},
    };
    ShowMainWindow();
    RootAtProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        notifications_ = 0;
        resets_ = 0;
        List()->setFocus();
        switch (c.way) {
        case Way::Mouse:
            PickByMouse(c.index);
            break;
        case Way::Down:
            QTest::keyClick(List(), Qt::Key_Down);
            break;
        case Way::Up:
            QTest::keyClick(List(), Qt::Key_Up);
            break;
        case Way::Typing:
            // A new search each time: the widget starts it anew after a pause.
            QTest::qWait(QApplication::keyboardInputInterval() + 50);
            QTest::keyClicks(List(), QString::fromLatin1(c.typed));
            break;
        }

        EXPECT_EQ(List()->ItemIndex(), c.selected);
        EXPECT_EQ(notifications_, 2);
        EXPECT_EQ(resets_, 1);
        EXPECT_EQ(Form1->FilterGuardValue(), 1);
        EXPECT_TRUE(boxes_.boxes.empty());
        // The rebuild used the picked mask.
        EXPECT_EQ(Shown("Project.old/setup.exe"), PassesMask("setup.exe", List()->Mask()));
        EXPECT_EQ(Shown("Project.old/letter.doc"), PassesMask("letter.doc", List()->Mask()));
    }
    EXPECT_EQ(Pane().Root(), kProject);
}

// Backspace notifies once: from the first phase it rebuilds with the unchanged selection and
// shifts the phase, from the second it only shifts it back. Every pick still rebuilds once.
TEST_F(FilterTest, BackspaceShiftsThePhaseAndPicksStillRebuildOnce) {
    ShowMainWindow();
    RootAtProject();
    List()->SetItemIndex(2);
    List()->setFocus();
    struct Step {
        const char* what;
        int notifications;
        int rebuilds;
        int guardAfter;
    };
    const Step steps[] = {
        {"backspace", 1, 1, 2}, {"pick", 2, 1, 2}, {"pick", 2, 1, 2},
        {"backspace", 1, 0, 1}, {"pick", 2, 1, 1}, {"backspace", 1, 1, 2},
        {"backspace", 1, 0, 1},
    };
    int picks = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.what) + " " + std::to_string(&s - steps));
        notifications_ = 0;
        resets_ = 0;
        const int selectedBefore = List()->ItemIndex();
        if (std::string(s.what) == "pick") {
            PickByMouse(++picks % 2 == 1 ? 1 : 2);
        } else {
            QTest::keyClick(List(), Qt::Key_Backspace);
            EXPECT_EQ(List()->ItemIndex(), selectedBefore);
        }
        EXPECT_EQ(notifications_, s.notifications);
        EXPECT_EQ(resets_, s.rebuilds);
        EXPECT_EQ(Form1->FilterGuardValue(), s.guardAfter);
        if (s.rebuilds > 0) {
            EXPECT_EQ(Shown("Project.old/setup.exe"), PassesMask("setup.exe", List()->Mask()));
        }
    }
    EXPECT_TRUE(boxes_.boxes.empty());
    EXPECT_TRUE(Form2->isHidden());
}

// A rebuild that fails ends the pick: its second notification never comes, the counter stays
// at 2, and the next pick has its first notification dropped and its second handled.
TEST_F(FilterTest, AFailedRebuildEndsThePickAndTheNextPickStillRebuildsOnce) {
    ShowMainWindow();
    RootAtProject();
    Form1->mask1->setText(QStringLiteral("four"));

    PickByMouse(2);

    EXPECT_EQ(notifications_, 1);
    EXPECT_EQ(resets_, 1);
    EXPECT_EQ(Form1->FilterGuardValue(), 2);
    EXPECT_EQ(ErrorTexts(), std::vector<QString>{"'four' is not a valid integer value."});
    EXPECT_EQ(PaneNodes(), std::vector<std::string>{"Desktop"});

    Form1->mask1->setText(QStringLiteral("2"));
    for (int index : {1, 0}) {
        SCOPED_TRACE(index);
        notifications_ = 0;
        resets_ = 0;
        PickByMouse(index);
        EXPECT_EQ(notifications_, 2);
        EXPECT_EQ(resets_, 1);
        EXPECT_EQ(Form1->FilterGuardValue(), 2);
        // Rebuilt from the desktop, where the failure left the pane, with the picked mask.
        EXPECT_EQ(Pane().Root(), "rfdesktop");
        EXPECT_EQ(PaneLevels(), 2);
        EXPECT_EQ(Shown("Desktop/Project.old"), PassesMask("Project.old", List()->Mask()));
    }
    EXPECT_EQ(ErrorTexts().size(), 1u);
}

} // namespace
