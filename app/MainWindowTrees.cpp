// The two folder trees of the main window: the folder tree tv1 at the left and the list pane tv2,
// which fills the rest of the band between the strips, and the entries their context menus add.

#include "MainWindow.h"

#include "AlignLayout.h"
#include "Controls.h"
#include "CopyList.h"
#include "Guard.h"
#include "Namespace.h"
#include "ShellExecute.h"

namespace ravelmark {

namespace {
void SetUpTree(TShellTreeView* tree) {
    tree->SetGuard([](const std::function<void()>& body) { Guard(body); });
    tree->SetUseShellImages(true);
    tree->SetIndent(19);
    tree->SetRightClickSelect(true);
    tree->SetReadOnly(false);
    tree->SetShowRoot(false);
    tree->openPath = [tree](const std::string& path) {
        ShellExecuteA(tree->window(), "", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
}
} // namespace

void TForm1::CreateTrees() {
    // Both trees only record their designators now; they build their roots once the whole window
    // is in place (the end of the constructor), so the list pane's first expansion already
    // finds the depth box and the handlers set.
    tv1 = new TShellTreeView(ProgramNamespace(), this);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setGeometry(0, 29, 173, 472);
    SetAlign(tv1, TAlign::alLeft);
    SetUpTree(tv1);
    tv1->SetObjectTypes(otFolders);
    // Each folder opened here has its sub-folders asked about together, many at once on a share.
    tv1->Tree().SetReadAheadEachLoad(true);
    // A folder whose reading is stopped stays unread, to be read from the start when opened again.
    tv1->Tree().SetKeepPartialLoads(false);
    tv1->SetRoot("rfDesktop");
    tv1->SetDragMode(TShellTreeView::TDragMode::dmAutomatic);
    tv1->SetShowButtons(true);
    tv1->SetShowLines(true);

    tv2 = new TShellTreeView(ProgramNamespace(), this);
    tv2->setObjectName(QStringLiteral("tv2"));
    tv2->setGeometry(177, 29, 503, 472);
    SetAlign(tv2, TAlign::alClient);
    SetUpTree(tv2);
    tv2->SetObjectTypes(otFolders | otNonFolders);
    tv2->SetRoot("rfMyComputer");
    tv2->SetShowButtons(false);
    tv2->SetShowLines(false);
    tv2->listMimeData = [this] { return ListMimeData(tv2->Tree()); };
}

void TForm1::AddMenuEntries() {
    // Everything the mouse does between the panes and the top strip, for the keyboard: the
    // Menu key or Shift+F10 opens these menus at the current row. The entries run after the
    // menu has closed, inside the view's guard.
    tv1->windowMenuEntries = {
        {QStringLiteral("List Folder"), [this](NodeId node) { tv1ListFolder(node); }},
    };
    tv2->windowMenuEntries = {
        {QStringLiteral("Save List..."), [this](NodeId) { SpeedButton2Click(SpeedButton2); }},
        {QStringLiteral("Help"), [this](NodeId) { SpeedButton1Click(SpeedButton1); }},
    };
}

} // namespace ravelmark
