#pragma once

// Start-up and end of the program: the application object, the three windows in their module-level
// variables, the event loop, and the box of a failure outside the handling of an event.

#include <QString>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>

namespace ravelmark {

class TForm1;
class TForm2;
class TForm3;

// The windows, one instance each, alive from their creation at start-up until the program ends.
// Non-owning: ProgramWindows owns them.
extern TForm1* Form1;
extern TForm2* Form2;
extern TForm3* Form3;

inline constexpr const char* kApplicationTitle = "Ravelmark";

// Owns the three windows and destroys them in the reverse order of their creation, clearing each
// variable as its window goes.
class ProgramWindows {
public:
    ProgramWindows();
    ~ProgramWindows();
    Q_DISABLE_COPY_MOVE(ProgramWindows)

    void CreateForm1();
    void CreateForm2(); // hidden
    void CreateForm3(); // hidden

private:
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
};

// Start-up step 2 on the application object: the title "Ravelmark" (the display name, which is the
// caption of the boxes) and the program icon. Closing the main window is what ends the program.
void InitialiseApplicationObject();

// Lets a test see, and break, the start-up from inside: called after each of the steps 1 to 5 with
// the step's number. An exception it throws is a start-up failure. The program passes none.
struct StartupProbe {
    std::function<void(int step)> afterStep;
};

// Runs the program: start-up, event loop, end. programPath is the program's own file; the rest of
// the command line is not read. Returns the exit code: 0 after the main window was closed, 1 after
// a failure outside the handling of an event, which the "Application Error" box reports.
[[nodiscard]] int RunProgram(const char* programPath, const StartupProbe& probe = {});

// The text of the "Application Error" box for the exception in flight, raised in the code at
// address: "Exception %s in module %s at %p.\r\n%s%s\r\n" with the exception's class name, the
// program's file name, the address, the message and "." unless the message ends in one.
[[nodiscard]] QString StartupFailureText(const std::exception_ptr& failure, const void* address);

} // namespace ravelmark
