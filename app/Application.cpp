#include "Application.h"

#include "Exceptions.h"
#include "Form.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "SaveDialog.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>

#include <array>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace ravelmark {

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
TForm3* Form3 = nullptr;

ProgramWindows::ProgramWindows() = default;

ProgramWindows::~ProgramWindows() {
    form3_.reset();
    Form3 = nullptr;
    form2_.reset();
    Form2 = nullptr;
    form1_.reset();
    Form1 = nullptr;
}

void ProgramWindows::CreateForm1() {
    form1_ = std::make_unique<TForm1>();
    Form1 = form1_.get();
}

void ProgramWindows::CreateForm2() {
    form2_ = std::make_unique<TForm2>(Form1);
    Form2 = form2_.get();
}

void ProgramWindows::CreateForm3() {
    form3_ = std::make_unique<TForm3>(Form1);
    Form3 = form3_.get();
}

void InitialiseApplicationObject() {
    // The application's name, which is also the name it displays. Not set as the display name
    // itself: Qt's X11 windows would then append " — Ravelmark" to every other window's
    // caption ("New File Filter", "Ravelmark Help Screen"), which must read as designed.
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setWindowIcon(ProgramIcon());
    // Qt would end the program when its last window closes; here closing the main window ends it,
    // whatever other window is visible (MainWindowCloseEndsProgram).
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

namespace {

// Closing the main window, by its close box, the window manager's menu or a program call, tells
// the application to end. The main window has no close query, so every close is final.
class MainWindowCloseEndsProgram final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close)
            QCoreApplication::quit();
        return QObject::eventFilter(watched, event);
    }
};

QString DemangledName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString result = QString::fromLatin1(status == 0 && name != nullptr ? name : type.name());
    std::free(name);
    return result;
}

// The start-up steps 1 to 5, in their order.
using StartupStep = void (*)(ProgramWindows&);
constexpr std::array<StartupStep, 5> kStartupSteps{
    // 1: the component-object library has no counterpart on Linux; the step keeps its place.
    [](ProgramWindows&) {},
    [](ProgramWindows&) { InitialiseApplicationObject(); },
    [](ProgramWindows& windows) { windows.CreateForm1(); },
    [](ProgramWindows& windows) { windows.CreateForm2(); },
    [](ProgramWindows& windows) { windows.CreateForm3(); },
};

void ShowMainWindow(ProgramWindows&) {
    Form1->Show();
}

} // namespace

QString StartupFailureText(const std::exception_ptr& failure, const void* address) {
    QString className = QStringLiteral("Exception");
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        className = QString::fromLatin1(e.ClassName());
        message = QString::fromLocal8Bit(e.Message());
    } catch (const std::exception& e) {
        className = DemangledName(typeid(e));
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString where = QString::number(reinterpret_cast<quintptr>(address), 16)
                              .toUpper()
                              .rightJustified(2 * sizeof(void*), u'0');
    const QString dot = message.endsWith(u'.') ? QString() : QStringLiteral(".");
    return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
        .arg(className, module, where, message, dot);
}

int RunProgram(const char* programPath, const StartupProbe& probe) {
    // Qt takes options of its own from the command line; it is handed the program's name alone, so
    // that no argument changes anything.
    int argc = 1;
    char* argv[] = {const_cast<char*>(programPath), nullptr};
    QApplication application(argc, argv);
    MainWindowCloseEndsProgram closeWatcher;
    // Declared after the application object: the windows go first, in reverse order.
    ProgramWindows windows;
    // The code of the step under way: the address the failure box names.
    const void* address = nullptr;
    try {
        for (std::size_t step = 0; step < kStartupSteps.size(); ++step) {
            address = reinterpret_cast<const void*>(kStartupSteps[step]);
            kStartupSteps[step](windows);
            if (probe.afterStep)
                probe.afterStep(static_cast<int>(step) + 1);
        }
        address = reinterpret_cast<const void*>(&ShowMainWindow);
        ShowMainWindow(windows);
        Form1->installEventFilter(&closeWatcher);
        address = reinterpret_cast<const void*>(&QApplication::exec);
        const int exitCode = QApplication::exec();
        // The save dialog is not destroyed with its window: Qt's file system model may have a
        // thread that waits for a mount that never answers, and its destructor would wait for it.
        Form1->sv1->LetGoAtExit();
        return exitCode;
    } catch (...) {
        ShowApplicationErrorBox(StartupFailureText(std::current_exception(), address));
        return 1;
    }
}

} // namespace ravelmark
