// The file-type filter: the filter list of the top strip, the item test the list pane asks for
// every item it loads, and the change handler that rebuilds the pane once per pick.

#include "MainWindow.h"

#include "Application.h"
#include "Controls.h"
#include "FileFilter.h"
#include "FilterComboBox.h"
#include "ListRules.h"
#include "Unit2.h"

namespace ravelmark {

namespace {
constexpr const char* kBuiltInFilter =
    "All files (*.*)|*.*|Programs (*.exe;*.com)|*.exe;*.com|Documents (*.doc)|*.doc|"
    "Quen Drawings (*.dxf;*.ord)|*.dxf;*.ord|"
    "Images (*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.cpt;*.wmf)|"
    "*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.cpt;*.wmf|"
    "Music Files (*.mp3)|*.mp3|Other...|*.";
} // namespace

void TForm1::CreateFilterList() {
    filter1 = new TFilterComboBox(Panel1);
    filter1->setObjectName(QStringLiteral("filter1"));
    filter1->setGeometry(227, 4, 268, 21);
    SetFaceColour(filter1, clScrollBar());
    // Set before the handler is bound, so this first filling notifies nobody.
    filter1->SetFilter(kBuiltInFilter);
}

void TForm1::tv2AddFolder(FolderTree&, const TShellFolder& AFolder, bool& CanAdd) {
    // The test reads the displayed name only; nothing on disk.
    CanAdd = ListAdmits(AFolder, filter1->Mask(), addFolderName_);
}

void TForm1::filter1Change(QObject*) {
    // Each pick by the user arrives twice; the counter lets the first through and drops the
    // second. A lone notification (Backspace) shifts the phase, which the next one restores.
    if (FilterGuard >= 2) {
        FilterGuard = 1;
        return;
    }
    ++FilterGuard;
    if (filter1->Description() == "Other...")
        Form2->ShowModal();
    RebuildList();
    FilterGuard = 2;
}

} // namespace ravelmark
