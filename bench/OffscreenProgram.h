#pragma once

// The program's windows on Qt's offscreen platform, where an X request costs nothing: the main
// window shown with "Max Depth:" set and the folder tree's selection at a folder, as a press on
// its node would make it, ready for the drop.

#include "BenchSupport.h"

#include "Application.h"
#include "Edit.h"
#include "MainWindow.h"

#include <QApplication>

#include <string>

namespace ravelmark::bench {

class OffscreenProgram {
public:
    OffscreenProgram(const std::string& path, int depth)
        : application_(Prepared(argc_), argv_) {
        InitialiseApplicationObject();
        windows_.CreateForm1();
        windows_.CreateForm2();
        windows_.CreateForm3();
        Form1->mask1->setText(QString::number(depth));
        Form1->show();
        QCoreApplication::processEvents();
        Form1->tv1->SetRoot(path);
    }
    OffscreenProgram(const OffscreenProgram&) = delete;
    OffscreenProgram& operator=(const OffscreenProgram&) = delete;

private:
    // The platform and runtime folder, set before the application reads them.
    static int& Prepared(int& argc) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        EnsureRuntimeDirectory();
        return argc;
    }

    // QApplication keeps a reference to these for its whole life.
    int argc_ = 1;
    char name_[16] = "ravelmark_bench";
    char* argv_[2] = {name_, nullptr};
    QApplication application_;
    ProgramWindows windows_;
};

} // namespace ravelmark::bench
