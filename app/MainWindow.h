#pragma once

// The main window, Form1: the folder tree on the left, the list pane on the right, the top strip
// with "Save list", the depth box and the filter list, and the bottom strip with the pictures and
// the credit link.

#include "Form.h"

#include <cstdint>
#include <string>

class QComboBox;
class QLineEdit;
class QTreeView;

namespace ravelmark {

class TImage;
class TPanel;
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
    QTreeView* tv1 = nullptr;
    QTreeView* tv2 = nullptr;
    TSplitter* Splitter1 = nullptr;
    TPanel* Panel1 = nullptr;
    TStaticText* StaticText1 = nullptr;
    QLineEdit* mask1 = nullptr;
    QComboBox* filter1 = nullptr;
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

    // The filter notification counter, for reading; only the window's own handlers change it.
    [[nodiscard]] std::uint8_t FilterGuardValue() const { return FilterGuard; }

private:
    // Construction, split by concern (MainWindowLayout.cpp, MainWindowTrees.cpp,
    // MainWindowFilter.cpp); the order of the calls is the order of alignment.
    void CreateTopStrip();
    void CreateBottomStrip();
    void CreateTrees();
    void CreateFilterList();
    void CreateSplitter();
    void SetTabOrder();
    void BindEvents();

    // 1 or 2: at 1 the next change notification of filter1 is handled, at 2 it is dropped.
    std::uint8_t FilterGuard = 0;
};

} // namespace ravelmark
