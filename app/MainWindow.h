#pragma once

// The main window, Form1: the folder tree on the left, the list pane on the right, the top strip
// with "Save list", the depth box and the filter list, and the bottom strip with the pictures and
// the credit link.

#include "Form.h"
#include "ListingForms.h"
#include "RootFolder.h"
#include "ShellTreeView.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ravelmark {

class RebuildMonitor;
class TEdit;
class TFilterComboBox;
class TImage;
class TPanel;
class TSaveDialog;
class TSpeedButton;
class TSplitter;
class TStaticText;

class TForm1 final : public TForm {
    Q_OBJECT
public:
    // Builds the window and its controls, binds their events and runs FormCreate.
    TForm1();
    ~TForm1() override;
    Q_DISABLE_COPY_MOVE(TForm1)

    // The controls, in the order of the design. Each is owned by its Qt parent.
    TShellTreeView* tv1 = nullptr;
    TShellTreeView* tv2 = nullptr;
    TSplitter* Splitter1 = nullptr;
    TPanel* Panel1 = nullptr;
    TStaticText* StaticText1 = nullptr;
    std::unique_ptr<TSaveDialog> sv1;
    TEdit* mask1 = nullptr;
    TFilterComboBox* filter1 = nullptr;
    TPanel* Panel2 = nullptr;
    TSpeedButton* mailme = nullptr;
    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    TImage* Image3 = nullptr;
    TSpeedButton* SpeedButton2 = nullptr;
    TPanel* Panel3 = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;

    // Runs once, at the end of the window's creation.
    void FormCreate(QObject* Sender);

    // The folder tree (MainWindowFolderTree.cpp): runs the user's expansion of Node (`expand`)
    // under the monitor of long reads; a stopped one leaves the folder closed and unread.
    void tv1Expand(NodeId Node, const std::function<void()>& expand);
    // The list pane (MainWindowList.cpp).
    void tv22DragOver(TShellTreeView* Sender, QObject* Source, int X, int Y,
                      TShellTreeView::TDragState State, bool& Accept);
    void tv22DragDrop(TShellTreeView* Sender, QObject* Source, int X, int Y);
    // "List Folder" in the folder tree's menu: lists Node in the list pane as a drop of it does.
    void tv1ListFolder(NodeId Node);
    // Builds the list pane again from the root designator it has. This and the drop run through
    // Rebuilds(), which shows the progress window of a long rebuild.
    void RebuildList();
    // What a walk of the list pane will list, for reading it ahead; nullopt when the depth box
    // holds no number (the walk then fails as it always did) or the root alone is shown.
    [[nodiscard]] std::optional<WalkPlan> ListWalkPlan() const;
    // What a listing form says of the pane as a whole: its folder, depth, filter and date.
    [[nodiscard]] ListingContext ListContext() const;
    void tv2Expanding(FolderTree& Sender, NodeId Node, bool& AllowExpansion);
    void tv2Collapsing(FolderTree& Sender, NodeId Node, bool& AllowCollapse);
    // The depth box (MainWindowList.cpp).
    void Mask1Exit(QObject* Sender);
    void mask1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    // The file-type filter (MainWindowFilter.cpp).
    void tv2AddFolder(FolderTree& Sender, const TShellFolder& AFolder, bool& CanAdd);
    void filter1Change(QObject* Sender);
    // "Save list" (MainWindowSave.cpp).
    void SpeedButton2Click(QObject* Sender);
    // "?": shows the help window.
    void SpeedButton1Click(QObject* Sender);
    // The credit link: an e-mail request to the author.
    void mailmeClick(QObject* Sender);
    // The pictures: each opens its web page.
    void Image1Click(QObject* Sender);
    void Image2Click(QObject* Sender);
    void Image3Click(QObject* Sender);

    // Joins recipient, "?subject=", subject, "&body=" and body, encoding nothing, and hands the
    // request to the desktop, owned by this window.
    void CreateEmail(const std::string& recipient, const std::string& subject,
                     const std::string& body);

    // The filter notification counter, for reading; only the window's own handlers and the
    // custom filter dialog's Close button change it.
    [[nodiscard]] std::uint8_t FilterGuardValue() const { return FilterGuard; }
    void SetFilterGuard(std::uint8_t value) { FilterGuard = value; }

    // What runs the list pane's rebuilds and the folder tree's expansions, keeping the window
    // answering during long ones.
    [[nodiscard]] RebuildMonitor& Rebuilds() const noexcept { return *rebuilds_; }

    // The special folders, in the order the drop tries them.
    static constexpr const std::array<std::string_view, 23>& SpecialFolderNames = kRootFolderNames;

private:
    // Construction, split by concern (MainWindowLayout.cpp, MainWindowTrees.cpp,
    // MainWindowFilter.cpp); the order of the calls is the order of alignment.
    void CreateTopStrip();
    void CreateBottomStrip();
    void CreateTrees();
    void CreateFilterList();
    void CreateSplitter();
    // The smallest client size, at which every control still has a place of its own.
    void SetMinimumClientSize();
    void SetTabOrder();
    // Accessible names and descriptions (MainWindowAccessible.cpp).
    void DescribeControls();
    void BindEvents();
    void BindListEvents();
    void BindFolderTreeEvents();
    // The tasks the two trees' context menus offer besides their own entries.
    void AddMenuEntries();

    // 1 or 2: at 1 the next change notification of filter1 is handled, at 2 it is dropped.
    std::uint8_t FilterGuard = 0;
    // The displayed name that tv2AddFolder tests, kept between calls for its capacity.
    std::string addFolderName_;
    // Runs the list pane's rebuilds (the drop's and RebuildList's) and the folder tree's
    // expansions.
    std::unique_ptr<RebuildMonitor> rebuilds_;
};

} // namespace ravelmark
