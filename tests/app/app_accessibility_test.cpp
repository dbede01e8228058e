// What a screen reader learns about the windows, read through Qt's accessibility interface: every
// control's name, description and role, that it is reachable from its window, the labels that
// name the edit boxes, and the pictures' press action.

#include "AppWindowsTest.h"

#include "Controls.h"
#include "Edit.h"
#include "FilterComboBox.h"
#include "Links.h"
#include "SaveDialog.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QItemSelectionModel>
#include <QSet>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

struct ControlCase {
    const char* window;
    const char* control;
    const char* name;
    QAccessible::Role role;
};

// Every control of the three windows.
const ControlCase kControls[] = {
    {"Form1", "tv1", "Folder tree", QAccessible::Tree},
    {"Form1", "tv2", "List pane", QAccessible::Tree},
    {"Form1", "Splitter1", "Splitter", QAccessible::Separator},
    {"Form1", "Panel1", "Toolbar", QAccessible::Pane},
    {"Form1", "SpeedButton2", "Save list", QAccessible::Button},
    {"Form1", "StaticText1", "Max Depth:", QAccessible::StaticText},
    {"Form1", "mask1", "Max Depth", QAccessible::EditableText},
    {"Form1", "filter1", "File type", QAccessible::ComboBox},
    {"Form1", "Panel3", "Help area", QAccessible::Pane},
    {"Form1", "SpeedButton1", "Help", QAccessible::Button},
    {"Form1", "Image3", "Web browser download", QAccessible::Link},
    {"Form1", "Panel2", "Links", QAccessible::Pane},
    {"Form1", "Image1", "Open-source system", QAccessible::Link},
    {"Form1", "Image2", "File sharing", QAccessible::Link},
    {"Form1", "mailme", "E-mail the author", QAccessible::Button},
    {"Form2", "Label1", "Enter a cutom filter    ie... *.fle   or  *.dat", QAccessible::StaticText},
    {"Form2", "Edit1", "Custom filter", QAccessible::EditableText},
    {"Form2", "SpeedButton1", "Close", QAccessible::Button},
    {"Form3", "RichEdit1", "Help text", QAccessible::EditableText},
    {"Form3", "SpeedButton1", "Close", QAccessible::Button},
    {"Form3", "mailme", "E-mail the author", QAccessible::Button},
};

class AccessibilityTest : public WindowsTest {
protected:
    static QWidget* Window(const char* name) {
        for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2),
                                static_cast<QWidget*>(Form3)})
            if (window->objectName() == QLatin1String(name))
                return window;
        ADD_FAILURE() << "no window " << name;
        return Form1;
    }

    static QAccessibleInterface* Interface(QObject* object) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        EXPECT_NE(iface, nullptr) << object->objectName().toStdString();
        return iface;
    }

    // The objects a screen reader reaches by walking down from root.
    static void Reachable(QAccessibleInterface* root, QSet<QObject*>& found) {
        for (int i = 0; i < root->childCount(); ++i) {
            QAccessibleInterface* child = root->child(i);
            if (child == nullptr || child->object() == nullptr || found.contains(child->object()))
                continue;
            found.insert(child->object());
            Reachable(child, found);
        }
    }
};

TEST_F(AccessibilityTest, EveryControlHasItsNameRoleAndADescription) {
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(std::string(c.window) + "." + c.control);
        QAccessibleInterface* iface = Interface(ControlOf(Window(c.window), c.control));
        ASSERT_NE(iface, nullptr);
        // The filter list too is announced by its own name, its entry being its value.
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_GE(iface->text(QAccessible::Description).size(), 10);
    }
}

// No control of the program's own is left without a name, including one added after this test was
// written; and within a window no two controls share one, so each is told apart by ear.
TEST_F(AccessibilityTest, NoControlOfAWindowIsUnnamedAndNoNameIsRepeated) {
    for (const char* windowName : {"Form1", "Form2", "Form3"}) {
        QWidget* window = Window(windowName);
        QAccessibleInterface* windowIface = Interface(window);
        ASSERT_NE(windowIface, nullptr);
        EXPECT_FALSE(windowIface->text(QAccessible::Name).isEmpty()) << windowName;
        EXPECT_FALSE(windowIface->text(QAccessible::Description).isEmpty()) << windowName;

        QSet<QString> names;
        int described = 0;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            // Qt's own parts of a control (a list's view, a scroll bar) are named "qt_..." or
            // not at all; the program names every control it makes.
            const QString objectName = control->objectName();
            if (objectName.isEmpty() || objectName.startsWith(QLatin1String("qt_")) ||
                control->window() != window)
                continue;
            SCOPED_TRACE(std::string(windowName) + "." + objectName.toStdString());
            QAccessibleInterface* iface = Interface(control);
            ASSERT_NE(iface, nullptr);
            const QString name = iface->text(QAccessible::Name);
            EXPECT_FALSE(name.isEmpty());
            EXPECT_FALSE(iface->text(QAccessible::Description).isEmpty());
            EXPECT_FALSE(names.contains(name)) << name.toStdString();
            names.insert(name);
            ++described;
        }
        const auto inTable =
            std::count_if(std::begin(kControls), std::end(kControls),
                          [&](const ControlCase& c) { return qstrcmp(c.window, windowName) == 0; });
        EXPECT_EQ(described, inTable) << windowName;
    }
}

// The windows' roles: the main window a frame, the two it owns dialogs. The filter list's value
// is its entry.
TEST_F(AccessibilityTest, TheWindowsAreAFrameAndDialogsAndTheFilterListHasItsEntryAsValue) {
    EXPECT_EQ(Interface(Form1)->role(), QAccessible::Window);
    EXPECT_EQ(Interface(Form2)->role(), QAccessible::Dialog);
    EXPECT_EQ(Interface(Form3)->role(), QAccessible::Dialog);
    QAccessibleInterface* filter = Interface(Form1->filter1);
    EXPECT_EQ(filter->text(QAccessible::Value), Form1->filter1->currentText());
    EXPECT_FALSE(filter->text(QAccessible::Value).isEmpty());
    ASSERT_EQ(filter->childCount(), 1);
    EXPECT_EQ(filter->child(0)->object(), Form1->filter1->view());

    // Among the entries, the chosen one is selected also while the list is closed, whether the
    // program chose it or the user (whose pick sets the list's index).
    const auto selectedRows = [] {
        QList<int> rows;
        for (const QModelIndex& index : Form1->filter1->view()->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
    };
    EXPECT_EQ(selectedRows(), QList<int>{0});
    Form1->filter1->SetItemIndex(2);
    EXPECT_EQ(selectedRows(), QList<int>{2});
    Form1->filter1->setCurrentIndex(3);
    EXPECT_EQ(selectedRows(), QList<int>{3});
    EXPECT_EQ(filter->text(QAccessible::Value), Form1->filter1->itemText(3));
    EXPECT_FALSE(Form1->filter1->view()->isVisible());
}

// A press through the interface answers before the button acts, so a modal dialog that the
// button opens ("Save list") never keeps the screen reader's call waiting; then it acts, once.
TEST_F(AccessibilityTest, PressingAButtonThroughItsInterfaceAnswersFirstThenClicksOnce) {
    int dialogs = 0;
    TSaveDialog::ReplaceRunner([&dialogs](QFileDialog&) {
        ++dialogs;
        return 0; // cancelled
    });
    for (TSpeedButton* button : {Form1->SpeedButton2, Form1->SpeedButton1, Form1->mailme}) {
        SCOPED_TRACE(button->objectName().toStdString());
        int clicks = 0;
        const QMetaObject::Connection counting =
            QObject::connect(button, &TSpeedButton::clicked, button, [&] { ++clicks; });
        QAccessibleActionInterface* actions = Interface(button)->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(clicks, 1);
        QObject::disconnect(counting);
    }
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_EQ(shell_.requests.size(), 1u); // the e-mail
}

TEST_F(AccessibilityTest, EveryControlIsReachedFromItsWindow) {
    ShowMainWindow();
    Form3->Show();
    QSet<QObject*> found;
    for (const char* windowName : {"Form1", "Form2", "Form3"}) {
        QAccessibleInterface* iface = Interface(Window(windowName));
        ASSERT_NE(iface, nullptr);
        Reachable(iface, found);
    }
    for (const ControlCase& c : kControls)
        EXPECT_TRUE(found.contains(ControlOf(Window(c.window), c.control)))
            << c.window << "." << c.control;
}

TEST_F(AccessibilityTest, EachEditBoxIsLabelledByTheTextBesideIt) {
    struct Case {
        QWidget* label;
        QWidget* edit;
    };
    const Case cases[] = {
        {Form1->StaticText1, Form1->mask1},
        {Form2->Label1, Form2->Edit1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString());
        QAccessibleInterface* edit = Interface(c.edit);
        ASSERT_NE(edit, nullptr);
        bool labelled = false;
        for (const auto& [other, relation] : edit->relations(QAccessible::Label))
            labelled = labelled || other->object() == c.label;
        EXPECT_TRUE(labelled);
    }
}

// A screen reader's "press" on a picture does what a click does: its page goes to the desktop.
TEST_F(AccessibilityTest, PressingAPictureThroughItsInterfaceOpensItsPage) {
    struct Case {
        TImage* image;
        const char* address;
    };
    const Case cases[] = {
        {Form1->Image1, kImage1Address},
        {Form1->Image2, kImage2Address},
        {Form1->Image3, kImage3Address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image->objectName().toStdString());
        QAccessibleActionInterface* actions = Interface(c.image)->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        shell_.requests.clear();
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(shell_.requests.empty()) << "the press answers first";
        QCoreApplication::processEvents();
        ASSERT_EQ(shell_.requests.size(), 1u);
        EXPECT_EQ(shell_.requests[0].file, std::optional<std::string>(c.address));
        // The description tells the same address that the press opens.
        EXPECT_TRUE(Interface(c.image)
                        ->text(QAccessible::Description)
                        .contains(QString::fromLatin1(c.address)));
    }
}

} // namespace
