#pragma once

// The three windows made as start-up makes them, for the window tests, with boxes and requests
// recorded.

#include "AppRecorders.h"
#include "Application.h"
#include "Controls.h"
#include "Image.h"
#include "MainWindow.h"
#include "SaveDialog.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace ravelmark::testing {

// The application object as start-up step 2 leaves it (title and icon), set once the test
// program's main() has made it.
class ApplicationObjectSetUp final : public ::testing::Environment {
public:
    void SetUp() override { InitialiseApplicationObject(); }
};
inline ::testing::Environment* const kApplicationObjectSetUp =
    ::testing::AddGlobalTestEnvironment(new ApplicationObjectSetUp);

// Form1, Form2 and Form3 made in start-up order, with boxes and requests recorded.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A save dialog that no test expects must not wait for a click that never comes.
        TSaveDialog::ReplaceRunner([](QFileDialog&) {
            ADD_FAILURE() << "the save dialog was opened";
            return 0;
        });
        windows_.CreateForm1();
        windows_.CreateForm2();
        windows_.CreateForm3();
    }

    // Shows the main window as the event loop does at start and waits until it can take input.
    static void ShowMainWindow() {
        Form1->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    }

    void TearDown() override { TSaveDialog::ReplaceRunner({}); }

    // The recorders outlive the windows (members go in reverse order).
    BoxRecorder boxes_;
    ShellRecorder shell_;
    ProgramWindows windows_;
};

// A child control of window by its name.
template <typename Control = QWidget> Control* ControlOf(QWidget* window, const char* name) {
    auto* control = window->findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

} // namespace ravelmark::testing
