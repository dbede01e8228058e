#include "Unit2.h"

#include "Accessibility.h"
#include "Application.h"
#include "Controls.h"
#include "Edit.h"
#include "FilterComboBox.h"
#include "Guard.h"
#include "MainWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

namespace ravelmark {

TForm2::TForm2(QWidget* owner)
    // A fixed dialog border: a title bar with the close box only, no resizing.
    : TForm(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("New File Filter"));
    setAttribute(Qt::WA_QuitOnClose, false);
    move(206, 107);
    setFixedSize(316, 67);

    Label1 = new QLabel(QStringLiteral("Enter a cutom filter    ie... *.fle   or  *.dat"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(29, 13, 232, 13);
    Label1->setFont(SansSerif(11, {.bold = true}));

    Edit1 = new TEdit(QStringLiteral("*.*"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(30, 31, 60, 24);
    QFont editFont = SansSerif(13, {.bold = true}); // 10 pt at 96 dots per inch
    Edit1->setFont(editFont);

    SpeedButton1 = new TSpeedButton(this, QStringLiteral("Close"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(235, 42, 67, 22);
    SpeedButton1->setFont(SansSerif(11, {.bold = true}));
    SetTextColour(SpeedButton1, clBlue);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    Bind(SpeedButton1, &TSpeedButton::clicked, this, &TForm2::SpeedButton1Click);

    setAccessibleDescription(QStringLiteral("Adds a file pattern of your own to the filter list."));
    Describe(Label1, Label1->text(), QStringLiteral("The label of the filter box."));
    Label1->setBuddy(Edit1);
    Describe(Edit1, QStringLiteral("Custom filter"),
             QStringLiteral("A file pattern such as *.dat. Close adds it to the filter list; *.* "
                            "adds nothing."));
    Describe(SpeedButton1, QStringLiteral("Close"),
             QStringLiteral("Adds the typed filter to the filter list and closes the dialog."));
}

void TForm2::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    Show();
    // The edit box has the focus with its whole text selected, so typing replaces it.
    Edit1->setFocus(Qt::OtherFocusReason);
    Edit1->selectAll();
    QEventLoop loop;
    modalLoop_ = &loop;
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    // The window the dialog stands above takes the input again, as after any modal dialog. A
    // window manager usually does this on its own, but without one (or on a platform that keeps
    // the hidden dialog as its focus window) no window would be active afterwards.
    if (QWidget* owner = parentWidget(); owner != nullptr && owner->isVisible())
        owner->activateWindow();
}

void TForm2::SpeedButton1Click(QObject*) {
    Form1->SetFilterGuard(2);
    const std::string text = Edit1->text().toStdString();
    if (text != "*.*") {
        TFilterComboBox* list = Form1->filter1;
        // The new entry's notification arrives now, finds the counter at 2 and is dropped.
        list->SetFilter(list->Filter() + "|Custom(" + text + ")|" + text);
        list->SetItemIndex(list->Count() - 1);
    }
    Close();
}

void TForm2::closeEvent(QCloseEvent* event) {
    // The close box only hides the dialog; whatever waits for it goes on.
    event->ignore();
    hide();
    if (modalLoop_ != nullptr)
        modalLoop_->quit();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // No default or cancel button: Enter and Escape do not close the dialog.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

} // namespace ravelmark
