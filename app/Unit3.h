#pragma once

// The help window, Form3: one fixed page of instructions, a "Close" button and the second credit
// link. Made hidden at start-up, shown by the main window's "?" and hidden again by "Close" or its
// close box; it ends with the program.

#include "Form.h"

#include <QFont>
#include <QStringList>

class QTextEdit;

namespace ravelmark {

class TSpeedButton;

// The help text, one paragraph per line, trailing blanks included.
[[nodiscard]] const QStringList& HelpLines();

// The help text's font: face at the designed 19 pixels, or at the largest smaller pixel height at
// which every help line, trailing blanks included, fits on one row of box and all the lines fit
// its height, so that the whole page shows without scrolling.
[[nodiscard]] QFont FitHelpText(const QTextEdit& box, QFont face);

class TForm3 final : public TForm {
    Q_OBJECT
public:
    // owner: the main window. The help window is a tool window of it, so it stays above the main
    // window while the program is active and gives way to other programs' windows.
    explicit TForm3(QWidget* owner);
    Q_DISABLE_COPY_MOVE(TForm3)

    // The controls, each owned by the window.
    QTextEdit* RichEdit1 = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TSpeedButton* mailme = nullptr;

    // "Close": hides the window.
    void SpeedButton1Click(QObject* Sender);
    // The credit link: the main window composes the request.
    void mailmeClick(QObject* Sender);
    // Runs once, at the end of the window's creation.
    void FormCreate(QObject* Sender);
};

} // namespace ravelmark
