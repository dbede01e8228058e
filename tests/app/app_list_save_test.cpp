// "Save list": the real save dialog worked by typing, the listing file it writes, the
// confirmation, and the failures, over a list pane rooted at a folder of a temporary home.

#include "AppListTest.h"
#include "ContextMenu.h"
#include "CopyList.h"
#include "ListingForms.h"
#include "SaveDialogUser.h"

#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QMimeData>

#include <csignal>
#include <gtest/gtest-spi.h>
#include <sys/resource.h>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

constexpr const char* kProjectListing = "Project\r\n"
                                        "\tdocs\r\n"
                                        "\t\treadme.txt\r\n"
                                        "\tsrc\r\n"
                                        "\t\tdeep\r\n"
                                        "\t\tmain.cpp\r\n"
                                        "\tb.txt\r\n";

class ListSaveTest : public ListWindowsTest {
protected:
    void SetUp() override {
        MakeTree(desktop, {"Project/docs/readme.txt", "Project/src/main.cpp",
                           "Project/src/deep/deeper/x.txt", "Project/b.txt"});
        out = root + "/out";
        fs::create_directories(out);
        ListWindowsTest::SetUp();
        Drop(FindNode(Form1->tv1, {"Project"}));
        ASSERT_EQ(PaneListing(), kProjectListing);
        TSaveDialog::ReplaceRunner([this](QFileDialog& dialog) { return user.Run(dialog); });
    }

    static void ClickSave() { QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton); }

    QString Out(const std::string& name) const { return QString::fromStdString(out + "/" + name); }

    // The names in the output folder.
    std::set<std::string> OutFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(out))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string out;
    SaveDialogUser user{root};
};

// The first opening shows "*.txt"; a name typed without an extension gets ".txt", one with an
// extension keeps it. Each opening starts in the folder of the last chosen file, with its name.
TEST_F(ListSaveTest, TypedNamesAreSavedWithTheDefaultSuffixWhereTheyHaveNoExtension) {
    struct Case {
        const char* typed;
        const char* saved;
    };
    const Case cases[] = {
        {"list", "list.txt"},
        {"list.csv", "list.csv"},
        {"notes.txt", "notes.txt"},
        {"my list", "my list.txt"},
    };
    QString previous = QStringLiteral("*.txt");
    for (const Case& c : cases) {
        user.typed.push_back({Out(c.typed)});
        ClickSave();
        ASSERT_EQ(user.names.size(), user.typed.size());
        EXPECT_EQ(user.names.back(), previous) << c.typed;
        if (previous != "*.txt") {
            EXPECT_EQ(user.directories.back(), QString::fromStdString(out)) << c.typed;
        }
        EXPECT_EQ(ReadBytes(out + "/" + c.saved), kProjectListing) << c.typed;
        ASSERT_FALSE(boxes_.boxes.empty());
        EXPECT_EQ(boxes_.boxes.back().kind, BoxKind::Message);
        EXPECT_EQ(boxes_.boxes.back().text, Out(c.saved) + " saved.");
        previous = QString::fromUtf8(c.saved);
    }
    EXPECT_EQ(boxes_.boxes.size(), std::size(cases));
    EXPECT_EQ(OutFiles(),
              (std::set<std::string>{"list.txt", "list.csv", "notes.txt", "my list.txt"}));
    EXPECT_TRUE(user.questions.empty());
}

// The folder's path typed, then a name, as the drag test does; between two keys of the path the
// keyboard goes to the dialog's file list, as a late focus change under load moved it. The name
// box has it again before the next key, so the file is saved in that folder; a key sent to the
// box without it left "/" selected in the file list, and the name went to the root of the
// machine (refused here by the dialog helper).
TEST_F(ListSaveTest, AFocusChangeWhileAPathIsTypedKeepsTheFileInThatFolder) {
    QWidget* list = nullptr;
    user.typed = {{QString::fromStdString(out), QStringLiteral("list")}};
    user.beforeKey = [&list](const QString& text, qsizetype at) {
        if (at != 1 || !text.startsWith(QLatin1Char('/')))
            return;
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The file list as the dialog shows it: as a list or with details.
        for (const char* name : {"listView", "treeView"})
            if (auto* view = dialog->findChild<QWidget*>(QString::fromLatin1(name));
                view != nullptr && view->isVisible())
                list = view;
        ASSERT_NE(list, nullptr);
        list->setFocus();
        ASSERT_TRUE(list->hasFocus());
    };
    ClickSave();
    EXPECT_NE(list, nullptr) << "no focus change was made";
    EXPECT_TRUE(user.refused.empty());
    ASSERT_EQ(user.openAfterEnter, (std::vector<bool>{true, false}));
    EXPECT_EQ(OutFiles(), std::set<std::string>{"list.txt"});
    EXPECT_EQ(ReadBytes(out + "/list.txt"), kProjectListing);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].text, Out("list.txt") + " saved.");
}

// The dialog helper refuses a file outside the test's own folder: the dialog is reported
// cancelled, so nothing is written there and nothing confirmed.
TEST_F(ListSaveTest, TheDialogHelperRefusesAFileOutsideTheTestsFolder) {
    std::string elsewhere = (fs::temp_directory_path() / "ravelmark-elsewhere-XXXXXX").string();
    ASSERT_NE(::mkdtemp(elsewhere.data()), nullptr);
    user.typed = {{QString::fromStdString(elsewhere + "/list")}};
    EXPECT_NONFATAL_FAILURE(ClickSave(), "outside the test's folder");
    EXPECT_EQ(user.refused, std::vector<QString>{QString::fromStdString(elsewhere + "/list.txt")});
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(boxes_.boxes.empty());
    fs::remove_all(elsewhere);
}

// The dialog offers the listing's forms, the plain listing first and shown at the first opening.
// The type chosen decides the form and the extension a name without one gets; a name with
// another extension keeps it and still gets the form. The next opening shows the type of the
// last confirmed save; Cancel changes nothing.
TEST_F(ListSaveTest, TheFileTypeChosenDecidesTheFormAndTheExtension) {
    const QStringList offered = {QStringLiteral("Text file {*.txt)"),
                                 QStringLiteral("Text with tree lines (*.txt)"),
                                 QStringLiteral("Markdown (*.md)"),
                                 QStringLiteral("Web page (*.html)"),
                                 QStringLiteral("Table for spreadsheets (*.csv)"),
                                 QStringLiteral("JSON (*.json)")};
    struct Case {
        int row; // -1: the type shown is kept
        const char* typed;
        const char* saved;  // empty: cancelled
        const char* starts; // how the file begins
        const char* shown;  // the type shown at this opening
    };
    const Case cases[] = {
        {-1, "plain", "plain.txt", "Project\r\n\tdocs\r\n", "Text file {*.txt)"},
        {2, "notes", "notes.md", "", "Text file {*.txt)"},
        {-1, "again.txt", "again.txt", "", "Markdown (*.md)"}, // Markdown in a .txt
        {4, "", "", "", "Markdown (*.md)"},                    // CSV chosen, then cancelled
        {1, "lines", "lines.txt", "/", "Markdown (*.md)"},
        {5, "tree", "tree.json", "", "Text with tree lines (*.txt)"},
        {3, "page", "page.html", "<!DOCTYPE html>", "JSON (*.json)"},
        {0, "back", "back.txt", "Project\r\n", "Web page (*.html)"},
    };
    for (const Case& c : cases) {
        user.typeRows.push_back(c.row);
        user.typed.push_back(*c.typed ? std::vector<QString>{Out(c.typed)}
                                      : std::vector<QString>{});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ClickSave();
        ASSERT_FALSE(user.typeLists.empty());
        EXPECT_EQ(user.typeLists.back(), offered);
        EXPECT_EQ(user.shownTypes.back(), QString::fromUtf8(c.shown));
        if (!*c.saved)
            continue;
        const std::string file = ReadBytes(out + "/" + c.saved);
        EXPECT_TRUE(file.starts_with(c.starts)) << file.substr(0, 80);
        EXPECT_NE(file.find("readme.txt"), std::string::npos);
    }
    EXPECT_EQ(ReadBytes(out + "/plain.txt"), kProjectListing);
    EXPECT_EQ(ReadBytes(out + "/back.txt"), kProjectListing);
    // Each form writes its own way: no two files alike, none the plain listing but the two.
    const std::set<std::string> forms = {
        ReadBytes(out + "/notes.md"), ReadBytes(out + "/lines.txt"), ReadBytes(out + "/tree.json"),
        ReadBytes(out + "/page.html")};
    EXPECT_EQ(forms.size(), 4u);
    EXPECT_FALSE(forms.count(kProjectListing));
    EXPECT_EQ(ReadBytes(out + "/again.txt"), ReadBytes(out + "/notes.md"));
    EXPECT_EQ(OutFiles(), (std::set<std::string>{"plain.txt", "notes.md", "again.txt", "lines.txt",
                                                 "tree.json", "page.html", "back.txt"}));
}

// After a save with sizes and dates the closing box adds how many folders could not be read (a
// link back up; not deep/, kept closed by the depth) and how many items have no size or date
// (one removed since the drop); the plain listing's box and bytes stay as they were.
TEST_F(ListSaveTest, TheClosingBoxTellsWhatASaveWithDetailsLacks) {
    const std::string project = desktop + "/Project";
    fs::create_symlink("..", project + "/docs/up");
    Drop(FindNode(Form1->tv1, {"Project"}));
    fs::remove(project + "/b.txt");
    const struct {
        int row;
        const char* typed;
        const char* box;
    } cases[] = {
        {4, "table", " saved. 1 folder could not be read. 1 item has no size or date."},
        {5, "record", " saved. 1 folder could not be read. 1 item has no size or date."},
        {0, "plain", " saved."},
    };
    for (const auto& c : cases) {
        user.typeRows.push_back(c.row);
        user.typed.push_back({Out(c.typed)});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes_.boxes.clear();
        ClickSave();
        ASSERT_EQ(boxes_.boxes.size(), 1u);
        const std::string extension = c.row == 4 ? ".csv" : c.row == 5 ? ".json" : ".txt";
        EXPECT_EQ(boxes_.boxes[0].text, Out(c.typed + extension) + QString::fromUtf8(c.box));
    }
    EXPECT_EQ(ReadBytes(out + "/plain.txt"), "Project\r\n\tdocs\r\n\t\tup\r\n\t\treadme.txt\r\n"
                                             "\tsrc\r\n\t\tdeep\r\n\t\tmain.cpp\r\n\tb.txt\r\n");
    EXPECT_NE(ReadBytes(out + "/table.csv").find("\r\ndocs/up,2,folder,"), std::string::npos);
}

// After a Cancel the dialog shows the type of the last confirmed save, whatever was chosen in the
// cancelled one, and a name typed without an extension gets that shown type's suffix and form:
// the two always agree.
TEST_F(ListSaveTest, AfterACancelTheShownTypeGivesTheSuffixAndTheForm) {
    struct Case {
        int row; // -1: the type shown is kept
        const char* typed;
        const char* saved;  // empty: cancelled
        const char* starts; // how the file begins
        const char* shown;  // the type shown at this opening
    };
    const Case cases[] = {
        {2, "notes", "notes.md", "- Project/\n", "Text file {*.txt)"},
        {4, "", "", "", "Markdown (*.md)"}, // CSV chosen, then cancelled
        {-1, "kept", "kept.md", "- Project/\n", "Markdown (*.md)"},
        {5, "", "", "", "Markdown (*.md)"}, // JSON chosen, then cancelled
        {3, "", "", "", "Markdown (*.md)"}, // the web page, cancelled again
        {-1, "again", "again.md", "- Project/\n", "Markdown (*.md)"},
        {4, "table", "table.csv", "path,", "Markdown (*.md)"},
        {0, "", "", "", "Table for spreadsheets (*.csv)"}, // the plain listing, cancelled
        {-1, "rows", "rows.csv", "path,", "Table for spreadsheets (*.csv)"},
    };
    for (const Case& c : cases) {
        user.typeRows.push_back(c.row);
        user.typed.push_back(*c.typed ? std::vector<QString>{Out(c.typed)}
                                      : std::vector<QString>{});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ClickSave();
        ASSERT_FALSE(user.shownTypes.empty());
        EXPECT_EQ(user.shownTypes.back(), QString::fromUtf8(c.shown));
        if (!*c.saved)
            continue;
        const std::string file = ReadBytes(out + "/" + c.saved);
        EXPECT_TRUE(file.starts_with(c.starts)) << file.substr(0, 80);
    }
    EXPECT_EQ(OutFiles(),
              (std::set<std::string>{"notes.md", "kept.md", "again.md", "table.csv", "rows.csv"}));
}

// A name holding a wildcard is a pattern, never the chosen file: the dialog stays open until a
// real name is typed.
TEST_F(ListSaveTest, ANameWithAWildcardIsNeverChosen) {
    user.typed = {{QStringLiteral("*.txt"), Out("li?t"), Out("*"), Out("list")}};
    ClickSave();
    EXPECT_EQ(user.openAfterEnter, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(OutFiles(), std::set<std::string>{"list.txt"});
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].text, Out("list.txt") + " saved.");
}

// Cancel writes nothing and shows nothing, and the next opening shows the same name as before,
// in the same folder.
TEST_F(ListSaveTest, CancelWritesAndShowsNothing) {
    user.typed = {{Out("list")}, {}};
    ClickSave();
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    // A pane that would now give another listing.
    MakeTree(desktop, {"Other/inner.txt"});
    Form1->tv1->Tree().ResolveRoot();
    Drop(FindNode(Form1->tv1, {"Other"}));
    ClickSave();
    EXPECT_EQ(ReadBytes(out + "/list.txt"), kProjectListing);
    EXPECT_EQ(OutFiles(), std::set<std::string>{"list.txt"});
    EXPECT_EQ(boxes_.boxes.size(), 1u);
    ClickSave(); // and cancelled again
    ASSERT_EQ(user.names.size(), 3u);
    EXPECT_EQ(user.names[1], "list.txt");
    EXPECT_EQ(user.names[2], "list.txt");
    EXPECT_EQ(user.directories[2], QString::fromStdString(out));
    EXPECT_EQ(boxes_.boxes.size(), 1u);
}

// An existing file: the dialog asks first. Agreed, the file holds the new listing alone;
// declined, the user is back in the dialog and cancels, and the file is as it was.
TEST_F(ListSaveTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    const std::string earlier(100000, 'e'); // longer than the listing
    for (const bool agree : {true, false}) {
        WriteBytes(out + "/list.txt", earlier);
        boxes_.boxes.clear();
        user = SaveDialogUser(root);
        user.replaceWhenAsked = agree;
        user.typed = {{Out("list")}};
        ClickSave();
        ASSERT_EQ(user.questions.size(), 1u) << agree;
        EXPECT_TRUE(user.questions[0].contains(QStringLiteral("list.txt"))) << agree;
        EXPECT_EQ(user.openAfterEnter, std::vector<bool>{!agree});
        EXPECT_EQ(ReadBytes(out + "/list.txt"), agree ? kProjectListing : earlier) << agree;
        EXPECT_EQ(boxes_.boxes.size(), agree ? 1u : 0u) << agree;
        EXPECT_EQ(OutFiles(), std::set<std::string>{"list.txt"}) << agree;
    }
}

// The pane is read and left as it was; saving it twice gives the same bytes.
TEST_F(ListSaveTest, SavingTwiceGivesIdenticalFilesAndLeavesThePaneAlone) {
    const NodeId selected = Form1->tv2->Tree().Selected();
    user.typed = {{Out("first")}, {Out("second")}};
    ClickSave();
    ClickSave();
    EXPECT_EQ(ReadBytes(out + "/first.txt"), kProjectListing);
    EXPECT_EQ(ReadBytes(out + "/second.txt"), kProjectListing);
    EXPECT_EQ(PaneListing(), kProjectListing);
    EXPECT_EQ(Form1->tv2->Tree().Selected(), selected);
    ExpectPaneShowsItsNodes();
    EXPECT_EQ(boxes_.boxes.size(), 2u);
}

// A node that the user collapsed is written with its children all the same; the listing
// follows the pane's nodes, not what is on the screen.
TEST_F(ListSaveTest, CollapsedNodesAreWrittenWithTheirChildren) {
    TShellTreeView* pane = Form1->tv2;
    pane->collapse(pane->IndexOf(FindNode(pane, {"docs"})));
    pane->collapse(pane->IndexOf(pane->Tree().TopNode()));
    ASSERT_FALSE(pane->Tree().Expanded(pane->Tree().TopNode()));
    user.typed = {{Out("list")}};
    ClickSave();
    EXPECT_EQ(ReadBytes(out + "/list.txt"), kProjectListing);
}

TEST_F(ListSaveTest, AnEmptyPaneGivesAnEmptyFileAndTheConfirmation) {
    Form1->tv2->ClearNodes();
    user.typed = {{Out("empty")}};
    ClickSave();
    EXPECT_TRUE(fs::is_regular_file(out + "/empty.txt"));
    EXPECT_EQ(ReadBytes(out + "/empty.txt"), "");
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].text, Out("empty.txt") + " saved.");
}

// A path that no file can be made at (the dialog hands it back as chosen): the error box names
// it, nothing is written, no confirmation; the next opening starts from that path.
TEST_F(ListSaveTest, AFileThatCannotBeCreatedGivesTheErrorBoxAndNoConfirmation) {
    fs::create_directories(out + "/a folder");
    const std::string tooLong(300, 'n');
    const QString cases[] = {
        Out("no/such/folder/list.txt"),
        Out("a folder"),
        Out(tooLong + ".txt"),
    };
    for (const QString& path : cases) {
        boxes_.boxes.clear();
        QString nextName;
        // The path in the name box, accepted at once.
        TSaveDialog::ReplaceRunner([&](QFileDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            return int(QDialog::Accepted);
        });
        ClickSave();
        ASSERT_EQ(boxes_.boxes.size(), 1u) << path.toStdString();
        EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(boxes_.boxes[0].text, "Cannot create file " + path + ".");
        TSaveDialog::ReplaceRunner([&](QFileDialog& dialog) {
            nextName = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            return int(QDialog::Rejected);
        });
        ClickSave();
        EXPECT_EQ(nextName, QFileInfo(path).fileName());
    }
    EXPECT_EQ(OutFiles(), std::set<std::string>{"a folder"});
    EXPECT_TRUE(fs::is_empty(out + "/a folder"));
    EXPECT_EQ(PaneListing(), kProjectListing);
}

// A write that fails once the file is made (a file-size limit stands in for a full disk): the
// error box names the file, no confirmation, an earlier file is untouched and nothing is left
// behind.
TEST_F(ListSaveTest, AFailedWriteGivesTheErrorBoxAndKeepsTheEarlierFile) {
    std::vector<std::string> files;
    for (int i = 0; i < 240; ++i)
        files.push_back("Big/a-file-with-a-rather-long-name-" + std::to_string(i) + ".txt");
    MakeTree(desktop, files);
    Form1->tv1->Tree().ResolveRoot();
    Drop(FindNode(Form1->tv1, {"Big"}));
    // Twice the limit; small enough to sit in the file's buffer until the file is completed.
    ASSERT_GT(PaneListing().size(), 8192u);
    ASSERT_LT(PaneListing().size(), 12000u);
    WriteBytes(out + "/kept.txt", "earlier listing\r\n");

    user.typed = {{Out("kept")}, {Out("fresh")}};
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const rlimit limit{4096, previous.rlim_max};
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    ClickSave();
    ClickSave();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(boxes_.boxes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(boxes_.boxes[i].kind, BoxKind::Error);
        EXPECT_EQ(boxes_.boxes[i].text,
                  "Cannot write file " + Out(i == 0 ? "kept.txt" : "fresh.txt") + ".");
    }
    EXPECT_EQ(ReadBytes(out + "/kept.txt"), "earlier listing\r\n");
    EXPECT_EQ(OutFiles(), std::set<std::string>{"kept.txt"});
}

} // namespace

// "Copy List", after "Copy Path" in the list pane's menu only: the pane as the listing's text and
// as nested lists for a paste that keeps the outline.
TEST_F(ListSaveTest, CopyListPutsThePaneOnTheClipboardAsTextAndAsNestedLists) {
    QGuiApplication::clipboard()->clear();
    const QModelIndex docs = Form1->tv2->IndexOf(FindNode(Form1->tv2, {"docs"}));
    WithContextMenu(*Form1->tv2, docs, [](QMenu& menu) {
        QStringList entries;
        for (const QAction* action : menu.actions())
            entries.push_back(action->text());
        EXPECT_EQ(entries, (QStringList{"Open", "Rename", "Copy Path", "Copy List", "",
                                        "Save List...", "Help"}));
        QAction* copy = MenuEntry(menu, QStringLiteral("Copy List"));
        ASSERT_NE(copy, nullptr);
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(copy).center());
    });
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), QString::fromUtf8(kProjectListing));
    const QString html = mime->html();
    EXPECT_GE(html.count(QStringLiteral("<ul")), 3); // the root's list and its two folders'
    const qsizetype docsAt = html.indexOf(QStringLiteral("docs"));
    const qsizetype readmeAt = html.indexOf(QStringLiteral("readme.txt"));
    ASSERT_GE(docsAt, 0);
    EXPECT_GT(readmeAt, docsAt);
    EXPECT_GT(html.indexOf(QStringLiteral("<ul"), docsAt), docsAt); // nested below docs

    // The folder tree's menu has no such entry.
    const QModelIndex project = Form1->tv1->IndexOf(FindNode(Form1->tv1, {"Project"}));
    WithContextMenu(*Form1->tv1, project, [](QMenu& menu) {
        for (const QAction* action : menu.actions())
            EXPECT_NE(action->text(), QStringLiteral("Copy List"));
    });
}

// The clipboard holds the pane as it was copied, also after the pane is built anew before the
// paste (the copy keeps the listing's text, and makes the outline from it when a paste asks), and
// both are read as UTF-8, a name that reads like a charset declaration included; a name that is
// not UTF-8 is copied as the pane shows it, its ill-formed byte as U+FFFD.
class CopyListTest : public ListSaveTest {
protected:
    void SetUp() override {
        MakeTree(desktop, {"Odd/meta charset=iso-8859-1.txt", "Odd/r\xC3\xA9sum\xC3\xA9 <b>&.txt",
                           "Odd/bad\xFF.txt"});
        ListSaveTest::SetUp();
    }
};

TEST_F(CopyListTest, KeepsThePaneAsCopiedAndItsNamesAsTheyAre) {
    Drop(FindNode(Form1->tv1, {"Odd"}));
    std::string oddListing = PaneListing();
    std::string oddOutline;
    WriteHtmlOutline(Form1->tv2->Tree(), [&](std::string_view piece) { oddOutline.append(piece); });
    ASSERT_NE(oddListing.find("r\xC3\xA9sum\xC3\xA9"), std::string::npos);
    // The saved listing keeps the byte; the copy has U+FFFD for it.
    const std::size_t bad = oddListing.find("bad\xFF.txt");
    ASSERT_NE(bad, std::string::npos);
    oddListing.replace(bad + 3, 1, "\xEF\xBF\xBD");

    const QModelIndex top = Form1->tv2->IndexOf(Form1->tv2->Tree().TopNode());
    WithContextMenu(*Form1->tv2, top, [](QMenu& menu) {
        QAction* copy = MenuEntry(menu, QStringLiteral("Copy List"));
        ASSERT_NE(copy, nullptr);
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(copy).center());
    });
    Drop(FindNode(Form1->tv1, {"Project"})); // the pane built anew before the paste
    ASSERT_EQ(PaneListing(), kProjectListing);

    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), QString::fromUtf8(oddListing));
    EXPECT_EQ(mime->html(), QString::fromUtf8(oddOutline));
    EXPECT_TRUE(mime->html().contains(QString::fromUtf8("r\xC3\xA9sum\xC3\xA9 &lt;b&gt;&amp;")));
    // What another program gets: the same bytes, UTF-8.
    EXPECT_EQ(mime->data(QStringLiteral("text/plain")).toStdString(), oddListing);
    EXPECT_EQ(mime->data(QStringLiteral("text/html")).toStdString(), oddOutline);

    // An empty pane copies as empty text and no outline.
    Guard([] { Form1->tv2->ClearNodes(); });
    QMimeData* empty = ListMimeData(Form1->tv2->Tree());
    EXPECT_TRUE(empty->hasText());
    EXPECT_TRUE(empty->text().isEmpty());
    EXPECT_FALSE(empty->hasHtml());
    delete empty;
}
