#pragma once

// The custom filter dialog, Form2: made hidden at start-up and kept until the program ends. The
// filter handler shows it modally when "Other..." is picked; its Close button turns the typed
// text into a new entry of the filter list.

#include "Form.h"

class QEventLoop;
class QLabel;

namespace ravelmark {

class TEdit;
class TSpeedButton;

class TForm2 final : public TForm {
    Q_OBJECT
public:
    // owner: the main window, above which the dialog stands.
    explicit TForm2(QWidget* owner);
    Q_DISABLE_COPY_MOVE(TForm2)

    QLabel* Label1 = nullptr;
    TEdit* Edit1 = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;

    // Shows the dialog modal to the program and returns when it is hidden again.
    void ShowModal();
    // "Close": adds the typed filter to the main window's filter list and hides the dialog.
    void SpeedButton1Click(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QEventLoop* modalLoop_ = nullptr; // the wait of ShowModal, while the dialog is shown
};

} // namespace ravelmark
