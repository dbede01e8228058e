// ravelmark-list writes byte for byte what the window's "Save list" writes after the same
// folder was dropped on the list pane with the same depth and filter, in every form: the window
// is driven offscreen through its drop and its save dialog, the command run as a user runs it.

#include "AppWindowsTest.h"
#include "CliTrees.h"
#include "CommandRun.h"

#include "Edit.h"
#include "FilterComboBox.h"
#include "ShellTreeView.h"

#include <QFileDialog>
#include <QLineEdit>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace ravelmark::testing {
namespace {

const std::string kProgram = RAVELMARK_LIST;

struct FormCase {
    ListingForm form;
    const char* name; // as --format names it
};
constexpr FormCase kForms[] = {
    {ListingForm::kText, "text"},         {ListingForm::kTreeLines, "tree"},
    {ListingForm::kMarkdown, "markdown"}, {ListingForm::kWebPage, "html"},
    {ListingForm::kCsv, "csv"},           {ListingForm::kJson, "json"},
};

class SameAsWindowTest : public WindowsTest {
protected:
    void SetUp() override {
        // The web page's date, for both.
        ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
        WindowsTest::SetUp();
        odd = MakeOddTree(trees.Path());
    }
    void TearDown() override {
        WindowsTest::TearDown();
        ::unsetenv("SOURCE_DATE_EPOCH");
    }

    // The window: depth and filter set as the user sets them, the folder dropped, then saved in
    // `form` through the save dialog. Returns the file's bytes.
    std::string WindowSave(const std::string& folder, ListingForm form, const std::string& path) {
        TSaveDialog::ReplaceRunner([&](QFileDialog& dialog) {
            dialog.selectNameFilter(TSaveDialog::FilterOf(form));
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QFile::decodeName(QByteArray::fromStdString(path)));
            return int(QDialog::Accepted);
        });
        Form1->SpeedButton2Click(Form1->SpeedButton2);
        EXPECT_EQ(Form1->sv1->Form(), form) << folder;
        return ReadFile(path);
    }

    void Drop(const std::string& folder, const std::string& depth, const std::string& mask) {
        Form1->mask1->setText(QString::fromStdString(depth));
        // A filter of the test's own, selected without the rebuild that a pick makes (the
        // notification counter lets the change through unanswered).
        Form1->SetFilterGuard(2);
        Form1->filter1->SetFilter("Test|" + mask);
        Form1->tv1->SetRoot(folder); // its selection is the folder, as a press on it makes it
        Form1->tv22DragDrop(Form1->tv2, Form1->tv1, 10, 10);
    }

    TemporaryFolder trees;
    TemporaryFolder saves;
    std::string odd;
};

TEST_F(SameAsWindowTest, EveryFormByteForByte) {
    const struct {
        std::string folder;
        std::string depth; // as typed in "Max Depth:" and given to --depth
        std::string mask;
    } cases[] = {
        {odd, "3", "*.*"},
        {odd, "5", "*.doc;*.txt"},
        {odd, "$4", "*.md"},
        {odd, "1", "*.*"},
        {odd + "/deep", "-1", "*.txt"},
        {odd + "/deep", "12", "*.*"},
        {odd + "/dir\ttab", "2", "*.txt"},
        {odd + "/x.doc", "3", "*.doc"},
    };
    int round = 0;
    std::set<std::string> plainListings; // each case lists something else
    for (const auto& c : cases) {
        Drop(c.folder, c.depth, c.mask);
        for (const FormCase& form : kForms) {
            const std::string shown = ::testing::PrintToString(c.folder) + " depth " + c.depth +
                                      " filter " + c.mask + " form " + form.name;
            // With the form's extension, which the dialog would otherwise add.
            const std::string windowFile = saves.Path() + "/window-" + std::to_string(++round) +
                                           "." + std::string(InfoOf(form.form).extension);
            const std::string saved = WindowSave(c.folder, form.form, windowFile);
            ASSERT_NE(saved, "<missing>") << shown;
            if (form.form == ListingForm::kText) {
                EXPECT_TRUE(plainListings.insert(saved).second) << shown;
            }
            const CommandResult printed =
                RunCommand({kProgram, "-L", c.depth, "-P", c.mask, "-f", form.name, c.folder});
            EXPECT_EQ(printed.status, 0) << shown << printed.err;
            EXPECT_EQ(printed.err, "") << shown;
            EXPECT_TRUE(printed.out == saved)
                << shown << ": the command wrote " << printed.out.size() << " bytes, the window "
                << saved.size();
            // And through --output, the same safe save as the window's.
            const std::string commandFile = saves.Path() + "/command-" + std::to_string(round);
            const CommandResult stored = RunCommand(
                {kProgram, "--depth=" + c.depth, "--filter=" + c.mask,
                 "--format=" + std::string(form.name), "--output=" + commandFile, c.folder});
            EXPECT_EQ(stored.status, 0) << shown << stored.err;
            EXPECT_TRUE(ReadFile(commandFile) == saved) << shown;
        }
    }
}

} // namespace
} // namespace ravelmark::testing
