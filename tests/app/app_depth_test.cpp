// The depth box: how many levels the list pane shows for each text, Enter in the box, leaving the
// box, and what the user can still expand or collapse in the pane.

#include "AppListPaneTest.h"

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

class DepthBoxTest : public ListPaneTest {
protected:
    void SetUp() override {
        ListPaneTest::SetUp();
        // deep/l1/.../l11/f12.txt: thirteen levels, a file beside each folder.
        const auto deep = ns.AddFolder(FakeNamespace::kDesktop, "deep");
        auto at = deep;
        for (int level = 1; level <= 12; ++level) {
            ns.AddFile(at, "f" + std::to_string(level) + ".txt");
            if (level < 12)
                at = ns.AddFolder(at, "l" + std::to_string(level));
        }
        ns.AddFile(FakeNamespace::kDesktop, "note.txt");
    }

    // Roots the pane at deep/ and builds it with the default depth, as a drop leaves it.
    static void RootAtDeep() {
        Form1->mask1->setText(QStringLiteral("3"));
        Form1->tv2->SetRoot(kDeep);
        Form1->RebuildList();
        ASSERT_EQ(PaneLevels(), 3);
    }

    static void PressEnter(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Form1->mask1, Qt::Key_Return, modifiers);
    }

    // Where the user points at a node of the pane, in the pane's viewport.
    static QPoint RowCentre(NodeId node) {
        return Form1->tv2->visualRect(Form1->tv2->IndexOf(node)).center();
    }

    // A double-click as the user makes it: a click, then the second press as a double-click.
    static void DoubleClick(NodeId node) {
        QWidget* viewport = Form1->tv2->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, RowCentre(node));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, RowCentre(node));
    }

    static std::string Enumerated(const std::string& name) { return "Enumerate " + name; }

    [[nodiscard]] long CountInLog(const std::string& line) const {
        return std::count(ns.log.begin(), ns.log.end(), line);
    }

    static constexpr const char* kDeep = "/desktop/deep";
};

// Each text, with Enter in the box: the levels shown, or the conversion error.
TEST_F(DepthBoxTest, EachTextGivesItsLevelsOrTheConversionError) {
    struct Case {
        const char* text;
        int levels; // 0: not a whole number
    };
    const Case cases[] = {
        {"3", 3},           {"2", 2},  {"1", 1},    {"0", 1},   {"-1", 1},
        {"-2147483648", 1}, {" 4", 4}, {"+4", 4},   {"$A", 10}, {"0x7FFFFFFF", 13},
        {"$FFFFFFFF", 1},   {"4 ", 0}, {"four", 0}, {"", 0},    {"2147483648", 0},
        {"0x100000000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RootAtDeep();
        boxes_.boxes.clear();
        const int resetsBefore = resets_;
        Form1->mask1->setText(QString::fromLatin1(c.text));

        PressEnter();

        EXPECT_EQ(resets_, resetsBefore + 1);
        EXPECT_EQ(Form1->mask1->text(), QString::fromLatin1(c.text));
        if (c.levels > 0) {
            EXPECT_TRUE(ErrorTexts().empty());
            EXPECT_EQ(Pane().Root(), kDeep);
            EXPECT_EQ(PaneLevels(), c.levels);
            EXPECT_EQ(Pane().Selected(), Pane().TopNode());
        } else {
            EXPECT_EQ(ErrorTexts(),
                      (std::vector<QString>{QStringLiteral("'%1' is not a valid integer value.")
                                                .arg(QString::fromLatin1(c.text))}));
            EXPECT_EQ(PaneNodes(), (std::vector<std::string>{"Desktop"}));
        }
    }
}

TEST_F(DepthBoxTest, EnterWithNoWholeNumberLeavesTheDesktopAloneAndTheBoxAsTyped) {
    ShowMainWindow();
    RootAtDeep();
    Form1->mask1->setFocus();
    Form1->mask1->selectAll();
    QTest::keyClicks(Form1->mask1, QStringLiteral("four"));
    boxes_.boxes.clear();

    PressEnter();

    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes_.boxes[0].text, "'four' is not a valid integer value.");
    // The desktop's node alone, collapsed and not selected; the root before is not restored.
    EXPECT_EQ(Pane().Root(), "rfdesktop");
    ASSERT_EQ(Pane().NodeCount(), 1u);
    EXPECT_EQ(Pane().Text(0), "Desktop");
    EXPECT_FALSE(Pane().Expanded(0));
    EXPECT_EQ(Pane().Selected(), kNoNode);
    EXPECT_EQ(Pane().SelectedPath(), "");
    // The view shows the same: one row, collapsed, nothing current.
    EXPECT_EQ(Form1->tv2->model()->rowCount(), 1);
    EXPECT_FALSE(Form1->tv2->isExpanded(Form1->tv2->IndexOf(0)));
    EXPECT_FALSE(Form1->tv2->currentIndex().isValid());
    EXPECT_EQ(Form1->mask1->text(), "four");
    EXPECT_EQ(QApplication::focusWidget(), Form1->mask1);

    // A whole number now rebuilds from the desktop.
    Form1->mask1->selectAll();
    QTest::keyClicks(Form1->mask1, QStringLiteral("2"));
    PressEnter();

    EXPECT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(Pane().Root(), "rfdesktop");
    EXPECT_EQ(PaneNodes(), (std::vector<std::string>{"Desktop", "Desktop/Computer", "Desktop/deep",
                                                     "Desktop/note.txt"}));
    EXPECT_EQ(Pane().Selected(), Pane().TopNode());
    EXPECT_EQ(Pane().SelectedPath(), "/desktop");
}

// Enter on the main keyboard and on the keypad, with any modifiers, rebuilds; other keys only
// edit the box.
TEST_F(DepthBoxTest, EnterWithAnyModifiersRebuildsAndOtherKeysDoNot) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int rebuilds;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 1},
        {Qt::Key_Enter, Qt::KeypadModifier, 1},
        {Qt::Key_Return, Qt::ShiftModifier, 1},
        {Qt::Key_Return, Qt::ControlModifier, 1},
        {Qt::Key_Return, Qt::AltModifier, 1},
        {Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_5, Qt::NoModifier, 0},
        {Qt::Key_Escape, Qt::NoModifier, 0},
        {Qt::Key_Backspace, Qt::NoModifier, 0},
        {Qt::Key_Tab, Qt::NoModifier, 0},
    };
    ShowMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        Form1->mask1->setText(QStringLiteral("3"));
        Form1->mask1->setFocus();
        const int resetsBefore = resets_;

        QTest::keyClick(Form1->mask1, c.key, c.modifiers);

        EXPECT_EQ(resets_ - resetsBefore, c.rebuilds);
        EXPECT_TRUE(ErrorTexts().empty());
    }
    // The pane as start-up left it, rebuilt down to three levels.
    EXPECT_EQ(Pane().Root(), "rfMyComputer");
    EXPECT_EQ(PaneNodes(),
              (std::vector<std::string>{"Computer", "Computer/disk", "Computer/disk/inner"}));
}

// Leaving the box for another control puts "3" back in place of a text that is no whole number,
// silently and without a rebuild; a whole number stays as typed.
TEST_F(DepthBoxTest, LeavingTheBoxRestoresThreeInPlaceOfNoWholeNumber) {
    enum class Leave { ClickPane, ClickFolderTree, Tab };
    struct Case {
        const char* text;
        Leave leave;
        const char* after;
    };
    const Case cases[] = {
        {"four", Leave::ClickPane, "3"},      {"", Leave::Tab, "3"},
        {"4 ", Leave::ClickFolderTree, "3"},  {"2147483648", Leave::ClickPane, "3"},
        {" 4", Leave::ClickPane, " 4"},       {"$A", Leave::Tab, "$A"},
        {"-7", Leave::ClickFolderTree, "-7"},
    };
    ShowMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Form1->mask1->setText(QString::fromLatin1(c.text));
        Form1->mask1->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), Form1->mask1);
        const int resetsBefore = resets_;

        switch (c.leave) {
        case Leave::ClickPane:
            QTest::mouseClick(Form1->tv2->viewport(), Qt::LeftButton, {}, RowCentre(0));
            break;
        case Leave::ClickFolderTree:
            QTest::mouseClick(Form1->tv1->viewport(), Qt::LeftButton, {},
                              Form1->tv1->visualRect(Form1->tv1->IndexOf(0)).center());
            break;
        case Leave::Tab:
            QTest::keyClick(Form1->mask1, Qt::Key_Tab);
            break;
        }

        EXPECT_NE(QApplication::focusWidget(), Form1->mask1);
        EXPECT_EQ(Form1->mask1->text(), QString::fromLatin1(c.after));
        EXPECT_EQ(resets_, resetsBefore);
        EXPECT_TRUE(boxes_.boxes.empty());
    }

    // Another window taking the activation is no move to another control: the text stays.
    Form1->mask1->setText(QStringLiteral("four"));
    Form1->mask1->setFocus();
    Form3->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form3));
    EXPECT_EQ(Form1->mask1->text(), "four");
    EXPECT_TRUE(boxes_.boxes.empty());
}

// A new depth governs the next expansion; nodes vetoed before stay closed until a rebuild.
TEST_F(DepthBoxTest, TypingFiveAndClickingIntoThePaneChangesNothingUntilEnter) {
    ShowMainWindow();
    RootAtDeep();
    const NodeId l2 = PaneNode("deep/l1/l2");
    ASSERT_NE(l2, kNoNode);
    EXPECT_FALSE(Pane().Expandable(l2));
    Form1->mask1->setFocus();
    Form1->mask1->selectAll();
    QTest::keyClicks(Form1->mask1, QStringLiteral("5"));
    const int resetsBefore = resets_;

    QTest::mouseClick(Form1->tv2->viewport(), Qt::LeftButton, {}, RowCentre(l2));
    DoubleClick(l2);

    EXPECT_EQ(Form1->mask1->text(), "5");
    EXPECT_EQ(resets_, resetsBefore);
    EXPECT_EQ(PaneLevels(), 3);
    EXPECT_EQ(Pane().ChildCount(l2), 0u);
    EXPECT_EQ(CountInLog(Enumerated("l2")), 0);

    Form1->mask1->setFocus();
    PressEnter();

    EXPECT_EQ(resets_, resetsBefore + 1);
    EXPECT_EQ(PaneLevels(), 5);
    EXPECT_TRUE(boxes_.boxes.empty());
}

// Collapsing asks nothing of the box; with "1" in it, a collapsed root cannot be opened again,
// though it keeps its children, and a depth that allows it opens it without a new enumeration.
TEST_F(DepthBoxTest, CollapsedRootStaysClosedAtDepthOneAndKeepsItsChildren) {
    ShowMainWindow();
    RootAtDeep();
    const NodeId root = Pane().TopNode();
    const std::uint32_t children = Pane().ChildCount(root);
    ASSERT_GT(children, 0u);
    const long enumerations = CountInLog(Enumerated("deep"));

    Form1->mask1->setText(QStringLiteral("four"));
    DoubleClick(root);
    EXPECT_FALSE(Pane().Expanded(root));
    EXPECT_FALSE(Form1->tv2->isExpanded(Form1->tv2->IndexOf(root)));
    EXPECT_TRUE(boxes_.boxes.empty());

    Form1->mask1->setText(QStringLiteral("1"));
    DoubleClick(root);
    EXPECT_FALSE(Pane().Expanded(root));
    EXPECT_FALSE(Form1->tv2->isExpanded(Form1->tv2->IndexOf(root)));
    EXPECT_EQ(Pane().ChildCount(root), children);
    EXPECT_TRUE(Pane().Expandable(root));
    DoubleClick(root);
    EXPECT_FALSE(Pane().Expanded(root));

    Form1->mask1->setText(QStringLiteral("3"));
    DoubleClick(root);
    EXPECT_TRUE(Pane().Expanded(root));
    EXPECT_TRUE(Form1->tv2->isExpanded(Form1->tv2->IndexOf(root)));
    EXPECT_EQ(Pane().ChildCount(root), children);
    EXPECT_EQ(CountInLog(Enumerated("deep")), enumerations);
    EXPECT_TRUE(boxes_.boxes.empty());
}

} // namespace
