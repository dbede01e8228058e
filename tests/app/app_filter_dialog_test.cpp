// The custom filter dialog: its layout, and the picks of "Other..." that it ends, with its Close
// button or its close box, and the entries and the one rebuild each leaves.

#include "AppListPaneTest.h"

#include <QAbstractItemView>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <optional>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

constexpr int kOther = 6;

// Counts the showings of a window.
class ShowCounter final : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shown;
        return QObject::eventFilter(watched, event);
    }
};

class FilterDialogTest : public ListPaneTest {
protected:
    void SetUp() override {
        ListPaneTest::SetUp();
        const auto work = ns.AddFolder(FakeNamespace::kDesktop, "work");
        ns.AddTree(work, {"README", "ends.", "x.dat", "a.txt", "y.zip"});
        auto handler = Form1->filter1->OnChange;
        Form1->filter1->OnChange = [this, handler] {
            ++notifications_;
            handler();
        };
        Form2->installEventFilter(&openings_);
    }

    void TearDown() override {
        delete driver_;
        ListPaneTest::TearDown();
    }

    // Roots the pane at work/ as a drop leaves it, and shows the main window.
    void StartAtWork() {
        ShowMainWindow();
        Form1->tv2->SetRoot("/desktop/work");
        Form1->RebuildList();
        resets_ = 0;
        notifications_ = 0;
    }

    // Runs act once the dialog is shown modally, from inside its wait; the dialog must be hidden
    // when act returns, else the test fails and the dialog is closed, so that nothing waits.
    void WhenDialogShown(std::function<void()> act) {
        delete driver_;
        driver_ = new QTimer;
        driver_->setInterval(0);
        QObject::connect(driver_, &QTimer::timeout, driver_, [this, act = std::move(act)] {
            if (!Form2->isVisible() || QApplication::activeModalWidget() != Form2)
                return;
            driver_->stop();
            act();
            if (Form2->isVisible()) {
                ADD_FAILURE() << "the dialog is still shown";
                Form2->hide();
                Form2->close();
            }
        });
        driver_->start();
    }

    // Clicks the list, which takes the focus and opens, and clicks "Other...".
    static void PickOtherByMouse() {
        TFilterComboBox* list = Form1->filter1;
        list->setFocus(Qt::MouseFocusReason);
        list->showPopup();
        QAbstractItemView* view = list->view();
        const QRect row = view->visualRect(view->model()->index(kOther, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    }

    // What the user sees when the dialog opens: the edit box with the focus, its text selected.
    static void ExpectEditBoxReady(const QString& text) {
        EXPECT_EQ(Form2->Edit1->text(), text);
        EXPECT_EQ(Form2->focusWidget(), Form2->Edit1);
        EXPECT_TRUE(QTest::qWaitFor([] { return Form2->Edit1->hasFocus(); }));
        EXPECT_EQ(Form2->Edit1->selectedText(), text);
    }

    // Once the dialog is gone the main window takes the input again, in the list where the pick
    // was made.
    static void ExpectBackInTheList() {
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == Form1; }));
        EXPECT_EQ(QApplication::focusWidget(), Form1->filter1);
    }

    static bool Shown(const std::string& name) { return PaneNode("work/" + name) != kNoNode; }

    int notifications_ = 0;
    ShowCounter openings_;
    QTimer* driver_ = nullptr;
};

TEST_F(FilterDialogTest, DialogIsLaidOutAsDesigned) {
    EXPECT_TRUE(Form2->isHidden());
    EXPECT_EQ(Form2->windowTitle(), "New File Filter");
    EXPECT_EQ(Form2->pos(), QPoint(206, 107));
    EXPECT_EQ(Form2->size(), QSize(316, 67));
    EXPECT_EQ(Form2->minimumSize(), QSize(316, 67));
    EXPECT_EQ(Form2->maximumSize(), QSize(316, 67));
    const Qt::WindowFlags flags = Form2->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    EXPECT_EQ(Form2->Label1->text(), "Enter a cutom filter    ie... *.fle   or  *.dat");
    EXPECT_EQ(Form2->Label1->geometry(), QRect(29, 13, 232, 13));
    EXPECT_TRUE(Form2->Label1->font().bold());
    // The whole label, "*.dat" included, within its designed box in the program's face.
    EXPECT_EQ(QFontInfo(Form2->Label1->font()).family().toStdString(), kSansSerifFace);
    EXPECT_FALSE(Form2->Label1->wordWrap());
    const QFontMetrics metrics(Form2->Label1->font());
    EXPECT_LE(metrics.horizontalAdvance(Form2->Label1->text()),
              Form2->Label1->contentsRect().width());
    EXPECT_LE(metrics.height(), Form2->Label1->contentsRect().height());
    EXPECT_EQ(Form2->Edit1->text(), "*.*");
    EXPECT_EQ(Form2->Edit1->geometry(), QRect(30, 31, 60, 24));
    EXPECT_TRUE(Form2->Edit1->font().bold());
    EXPECT_EQ(Form2->SpeedButton1->text(), "Close");
    EXPECT_EQ(Form2->SpeedButton1->geometry(), QRect(235, 42, 67, 22));
    EXPECT_EQ(Form2->SpeedButton1->cursor().shape(), Qt::PointingHandCursor);
    // The edit box is the one control that takes the focus.
    for (QWidget* control : Form2->findChildren<QWidget*>()) {
        if (control != Form2->Edit1) {
            EXPECT_EQ(control->focusPolicy(), Qt::NoFocus) << control->objectName().toStdString();
        }
    }
    EXPECT_NE(Form2->Edit1->focusPolicy(), Qt::NoFocus);
}

struct OtherCase {
    const char* name;
    std::optional<QString> typed; // nothing typed: "*.*" stays in the box
    bool closeBox;
    std::vector<FilterEntry> added;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
};

void PrintTo(const OtherCase& c, std::ostream* out) {
    *out << c.name;
}

class OtherPickTest : public FilterDialogTest, public ::testing::WithParamInterface<OtherCase> {};

// One pick of "Other...": the dialog opens once, its outcome takes effect through the selection,
// and the pane is rebuilt exactly once, after the dialog has closed.
TEST_P(OtherPickTest, EndsWithItsEntriesAndOneRebuild) {
    const OtherCase& c = GetParam();
    StartAtWork();
    int resetsWhileShown = -1;
    int guardWhileShown = -1;
    WhenDialogShown([&] {
        ExpectEditBoxReady("*.*");
        guardWhileShown = Form1->FilterGuardValue();
        // Typing replaces the selected text; Delete alone leaves the box empty.
        if (c.typed && c.typed->isEmpty())
            QTest::keyClick(Form2->Edit1, Qt::Key_Delete);
        else if (c.typed)
            QTest::keyClicks(Form2->Edit1, *c.typed);
        if (c.closeBox)
            Form2->windowHandle()->close();
        else
            QTest::mouseClick(Form2->SpeedButton1, Qt::LeftButton);
        resetsWhileShown = resets_;
    });

    PickOtherByMouse();

    ExpectBackInTheList();
    EXPECT_EQ(openings_.shown, 1);
    EXPECT_TRUE(Form2->isHidden());
    EXPECT_EQ(guardWhileShown, 2);
    EXPECT_EQ(resetsWhileShown, 0);
    EXPECT_EQ(resets_, 1);
    // The pick's two, and one more when the filter text grew.
    EXPECT_EQ(notifications_, c.added.empty() ? 2 : 3);
    EXPECT_EQ(Form1->FilterGuardValue(), 1);
    EXPECT_TRUE(boxes_.boxes.empty());

    std::vector<FilterEntry> entries = SplitFilterText(kBuiltInFilter);
    entries.insert(entries.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(Form1->filter1->Entries(), entries);
    EXPECT_EQ(Form1->filter1->count(), static_cast<int>(entries.size()));
    const QString typed = c.typed.value_or(QStringLiteral("*.*"));
    if (c.added.empty()) {
        EXPECT_EQ(Form1->filter1->Filter(), kBuiltInFilter);
        EXPECT_EQ(Form1->filter1->ItemIndex(), kOther);
    } else {
        EXPECT_EQ(Form1->filter1->Filter(),
                  kBuiltInFilter + ("|Custom(" + typed + ")|" + typed).toStdString());
        EXPECT_EQ(Form1->filter1->ItemIndex(), static_cast<int>(entries.size()) - 1);
    }
    EXPECT_EQ(Form2->Edit1->text(), typed);

    EXPECT_EQ(Pane().Root(), "/desktop/work");
    for (const std::string& name : c.shown)
        EXPECT_TRUE(Shown(name)) << name;
    for (const std::string& name : c.hidden)
        EXPECT_FALSE(Shown(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OtherPickTest,
    ::testing::Values(
        // "*.*" left in the box: nothing added, "Other..." stays with its mask "*.".
        OtherCase{"KeepsAllFiles",
                  std::nullopt,
                  false,
                  {},
                  {"README", "ends."},
                  {"x.dat", "a.txt", "y.zip"}},
        // A name ending in a dot passes every mask that holds "*.".
        OtherCase{"Dat",
                  QStringLiteral("*.dat"),
                  false,
                  {{"Custom(*.dat)", "*.dat"}},
                  {"x.dat", "README", "ends."},
                  {"a.txt", "y.zip"}},
        // The empty text: only items without an extension pass.
        OtherCase{
            "Empty", QString(), false, {{"Custom()", ""}}, {"README"}, {"x.dat", "ends.", "a.txt"}},
        // Without "*" no item with an extension passes.
        OtherCase{"NoStar",
                  QStringLiteral("dat"),
                  false,
                  {{"Custom(dat)", "dat"}},
                  {"README"},
                  {"x.dat", "ends."}},
        OtherCase{"DotNoStar",
                  QStringLiteral(".dat"),
                  false,
                  {{"Custom(.dat)", ".dat"}},
                  {"README"},
                  {"x.dat"}},
        // A "|" splits the text like the rest of the filter text; the last entry is selected.
        OtherCase{"Bar",
                  QStringLiteral("a|*.zip"),
                  false,
                  {{"Custom(a", "*.zip)"}, {"a", "*.zip"}},
                  {"y.zip", "README"},
                  {"x.dat", "a.txt"}},
        // The close box: nothing added, "Other..." stays, the typed text stays in the box.
        OtherCase{"CloseBox",
                  QStringLiteral("*.zip"),
                  true,
                  {},
                  {"README", "ends."},
                  {"y.zip", "x.dat"}}),
    [](const ::testing::TestParamInfo<OtherCase>& param) { return std::string(param.param.name); });

// The edit box keeps its text between openings, selected so that typing replaces it; the same
// text accepted twice gives two equal entries. The list's keyboard search picks "Other..." too.
TEST_F(FilterDialogTest, SameTextTwiceGivesTwoEqualEntriesAndTheBoxKeepsItsText) {
    StartAtWork();
    WhenDialogShown([] {
        ExpectEditBoxReady("*.*");
        QTest::keyClicks(Form2->Edit1, QStringLiteral("*.dat"));
        QTest::mouseClick(Form2->SpeedButton1, Qt::LeftButton);
    });
    PickOtherByMouse();
    ASSERT_EQ(Form1->filter1->ItemIndex(), 7);
    ExpectBackInTheList();

    resets_ = 0;
    notifications_ = 0;
    WhenDialogShown([] {
        ExpectEditBoxReady("*.dat");
        QTest::mouseClick(Form2->SpeedButton1, Qt::LeftButton);
    });
    QTest::keyClicks(Form1->filter1, QStringLiteral("O"));

    EXPECT_EQ(openings_.shown, 2);
    EXPECT_EQ(notifications_, 3);
    EXPECT_EQ(resets_, 1);
    EXPECT_EQ(Form1->FilterGuardValue(), 1);
    const std::vector<FilterEntry>& entries = Form1->filter1->Entries();
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[7], (FilterEntry{"Custom(*.dat)", "*.dat"}));
    EXPECT_EQ(entries[8], entries[7]);
    EXPECT_EQ(Form1->filter1->ItemIndex(), 8);
    EXPECT_TRUE(Shown("x.dat"));
    EXPECT_FALSE(Shown("a.txt"));
    ExpectBackInTheList();
}

// Enter and Escape do not close the dialog; the close box only hides it, and it opens again
// as it was left.
TEST_F(FilterDialogTest, EnterAndEscapeKeepItOpenAndTheCloseBoxOnlyHidesIt) {
    StartAtWork();
    const QPointer<TForm2> dialog = Form2;
    WhenDialogShown([] {
        QTest::keyClicks(Form2->Edit1, QStringLiteral("*.txt"));
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
              std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)},
              std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()}}) {
            QTest::keyClick(Form2->Edit1, key, modifiers);
            QTest::keyClick(Form2, key, modifiers);
            EXPECT_TRUE(Form2->isVisible()) << key;
            EXPECT_EQ(QApplication::activeModalWidget(), Form2);
        }
        EXPECT_EQ(Form2->Edit1->text(), "*.txt");
        Form2->windowHandle()->close();
    });

    PickOtherByMouse();

    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(Form2->isHidden());
    ExpectBackInTheList();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(resets_, 1);
    EXPECT_EQ(Form1->filter1->Count(), 7);
    EXPECT_EQ(Form1->filter1->ItemIndex(), kOther);
    EXPECT_EQ(Form1->FilterGuardValue(), 1);

    // Opened again: the same window, the text as it was left; the Close button takes it now.
    WhenDialogShown([] {
        ExpectEditBoxReady("*.txt");
        QTest::mouseClick(Form2->SpeedButton1, Qt::LeftButton);
    });
    PickOtherByMouse();

    EXPECT_EQ(dialog.data(), Form2);
    EXPECT_EQ(openings_.shown, 2);
    EXPECT_EQ(resets_, 2);
    EXPECT_EQ(Form1->filter1->Entries().back(), (FilterEntry{"Custom(*.txt)", "*.txt"}));
    EXPECT_TRUE(Shown("a.txt"));
    EXPECT_FALSE(Shown("x.dat"));
}

} // namespace
