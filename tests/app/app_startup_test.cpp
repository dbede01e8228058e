// Start-up and end of the program, run in this process: the windows it makes, the exit code after
// the main window closes, and the "Application Error" box of a failed start-up.

#include "AppRecorders.h"
#include "Application.h"
#include "Controls.h"
#include "Exceptions.h"
#include "MainWindow.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// Each test hands RunProgram a callback that is called with the step numbers 1 to 5 as start-up
// proceeds, and uses it either to look at the half-built program or to throw from a chosen step. A
// BoxRecorder made before the run collects the message boxes, which are checked after RunProgram
// has returned the exit code. Form1, Form2 and Form3 are shared globals that go from null to set
// during a run and are expected to be null again after it, so whatever a test needs from a window
// has to be taken while the run lasts.
constexpr const char* kProgram = "app_startup_test";

TEST(StartupTest, ClosingTheMainWindowEndsWithZeroAlsoWithTheHelpWindowShown) {
    BoxRecorder boxes;
    std::vector<QString> stateAtStep;
    std::vector<QString> destroyed;
    bool helpWasVisible = false;
    const int exitCode = RunProgram(
        kProgram, {[&](int step) {
            // One character for each window, "-" while its pointer is null: at step 4, with Form1
            // and Form2 made and Form3 not yet, the entry is "4:12-".
            stateAtStep.push_back(QStringLiteral("%1:%2%3%4")
                                      .arg(step)
                                      .arg(Form1 != nullptr ? "1" : "-")
                                      .arg(Form2 != nullptr ? "2" : "-")
                                      .arg(Form3 != nullptr ? "3" : "-"));
            // Step 5 is the first at which all three windows exist, so their pointers can be used
            // from here on.
            if (step != 5)
                return;
            EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Ravelmark");
            EXPECT_TRUE(Form1->isHidden()) << "nothing is visible during start-up";
            // With qApp as context the connection ends when the application object does, so a
            // window destroyed later than that would be missing from the list.
            for (QWidget* window : std::initializer_list<QWidget*>{Form1, Form2, Form3})
                QObject::connect(window, &QObject::destroyed, qApp, [&destroyed, window] {
                    destroyed.push_back(window->objectName());
                });
            // Runs inside the event loop, once the main window is shown.
            QTimer::singleShot(0, Form1, [&] {
                EXPECT_TRUE(Form1->isVisible());
                QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
                // Kept in a flag because Form3 is null by the time RunProgram returns.
                helpWasVisible = Form3->isVisible();
                Form1->close();
            });
        }});
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(helpWasVisible);
    EXPECT_EQ(stateAtStep, (std::vector<QString>{"1:---", "2:---", "3:1--", "4:12-", "5:123"}));
    // The reverse of the order in which the steps above saw them appear.
    EXPECT_EQ(destroyed, (std::vector<QString>{"Form3", "Form2", "Form1"}));
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Form2, nullptr);
    EXPECT_EQ(Form3, nullptr);
    EXPECT_TRUE(boxes.boxes.empty());
}

// A failure in any of the steps 1 to 5 ends the program with exit code 1 after the box.
TEST(StartupTest, AFailedStartUpShowsTheApplicationErrorBoxAndEndsWithOne) {
    struct Case {
        int step;
        std::function<void()> raise;
        const char* className;
        const char* shownMessage;
    };
    // The shown message gains a full stop unless it already ends in one: "Stop!" becomes "Stop!."
    // and an empty message becomes ".", while "Cannot create file /tmp/x." stays as it is. Step 4
    // throws a standard exception, whose class name is shown with its namespace.
    const Case cases[] = {
        {1, [] { throw EConvertError("'x' is not a valid integer value"); }, "EConvertError",
         "'x' is not a valid integer value."},
        {2, [] { throw Exception("Stop!"); }, "Exception", "Stop!."},
        {3, [] { throw EFCreateError("Cannot create file /tmp/x."); }, "EFCreateError",
         "Cannot create file /tmp/x."},
        {4, [] { throw std::runtime_error("no memory"); }, "std::runtime_error", "no memory."},
        {5, [] { throw EJPEG(""); }, "EJPEG", "."},
    };
    for (const Case& c : cases) {
        BoxRecorder boxes;
        const int exitCode = RunProgram(kProgram, {[&](int step) {
                                            if (step == c.step)
                                                c.raise();
                                        }});
        EXPECT_EQ(exitCode, 1) << "step " << c.step;
        // From step 3 on Form1 had already been made, so this also checks that a failed start-up
        // clears it.
        EXPECT_EQ(Form1, nullptr);
        EXPECT_EQ(Form3, nullptr);
        ASSERT_EQ(boxes.boxes.size(), 1u) << "step " << c.step;
        EXPECT_EQ(boxes.boxes[0].kind, BoxKind::ApplicationError);
        EXPECT_EQ(boxes.boxes[0].caption, "Application Error");
        // The class name and message are escaped because their full stops would otherwise match
        // any character; the program name has only letters and underscores and needs no escaping.
        const QRegularExpression format(
            QStringLiteral("^Exception %1 in module %2 at [0-9A-F]{16}\\.\\r\\n%3\\r\\n$")
                .arg(QRegularExpression::escape(QString::fromLatin1(c.className)),
                     QString::fromLatin1(kProgram),
                     QRegularExpression::escape(QString::fromLatin1(c.shownMessage))));
        EXPECT_TRUE(format.match(boxes.boxes[0].text).hasMatch())
            << "step " << c.step << ": " << boxes.boxes[0].text.toStdString();
    }
}

// Both runs throw from the same statement of the callback, so the addresses can differ only if
// they tell the step that was running, not the place of the throw.
TEST(StartupTest, TheFailureAddressIsTheCodeOfTheFailingStep) {
    std::vector<QString> addresses;
    for (const int failingStep : {3, 4}) {
        BoxRecorder boxes;
        (void)RunProgram(kProgram, {[&](int step) {
                             if (step == failingStep)
                                 throw Exception("x");
                         }});
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const QRegularExpression at(QStringLiteral(" at ([0-9A-F]+)\\."));
        // Without a match this is an empty string, which converts to 0 and fails the last check.
        addresses.push_back(at.match(boxes.boxes[0].text).captured(1));
    }
    EXPECT_NE(addresses[0], addresses[1]);
    for (const QString& address : addresses)
        EXPECT_NE(address.toULongLong(nullptr, 16), 0u);
}

} // namespace
