// The main window's help button, credit link and pictures, and the composer of e-mail requests.

#include "MainWindow.h"

#include "Application.h"
#include "Links.h"
#include "ShellExecute.h"
#include "Unit3.h"

namespace ravelmark {

void TForm1::SpeedButton1Click(QObject*) {
    Form3->Show();
}

void TForm1::mailmeClick(QObject*) {
    CreateEmail(kContactAddress, kContactSubject, kContactBody);
}

void TForm1::CreateEmail(const std::string& recipient, const std::string& subject,
                         const std::string& body) {
    // Joined as they are: the blank and the colon of the subject reach the desktop unencoded.
    const std::string request = recipient + "?subject=" + subject + "&body=" + body;
    ShellExecuteA(this, "", request.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::Image1Click(QObject*) {
    ShellExecuteA(this, "", kImage1Address, nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::Image2Click(QObject*) {
    ShellExecuteA(this, "", kImage2Address, nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::Image3Click(QObject*) {
    ShellExecuteA(this, "", kImage3Address, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace ravelmark
