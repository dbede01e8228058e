// The credit links of both windows and the three pictures: what each hands to the desktop, the
// sign in front of the credit captions, and the real opener, xdg-open.

#include "AppWindowsTest.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

constexpr const char* kEmailRequest = "mailto:ilse.varden@example.org?subject=RE: Ravelmark&body=";

class LinksTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ShowMainWindow();
    }

    // Every request goes out with the main window as owner, an empty (not null) operation, no
    // parameters or directory, and the normal show state.
    static void ExpectFixedArguments(const ShellRequest& request) {
        EXPECT_EQ(request.owner, Form1);
        EXPECT_EQ(request.operation, std::optional<std::string>(""));
        EXPECT_EQ(request.parameters, std::nullopt);
        EXPECT_EQ(request.directory, std::nullopt);
        EXPECT_EQ(request.showCommand, SW_SHOWNORMAL);
    }
};

TEST_F(LinksTest, BothCreditLinksHandOverTheSameUnencodedRequest) {
    QTest::mouseClick(Form1->mailme, Qt::LeftButton);
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    ASSERT_TRUE(Form3->isVisible());
    QTest::mouseClick(Form3->mailme, Qt::LeftButton);

    ASSERT_EQ(shell_.requests.size(), 2u);
    for (const ShellRequest& request : shell_.requests) {
        EXPECT_EQ(request.file, std::optional<std::string>(kEmailRequest));
        ExpectFixedArguments(request);
    }
    EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LinksTest, CreateEmailJoinsItsPartsWithNothingEncoded) {
    struct Case {
        const char* recipient;
        const char* subject;
        const char* body;
        const char* request;
    };
    const Case cases[] = {
        {"mailto:a@b.example", "RE: x", "", "mailto:a@b.example?subject=RE: x&body="},
        {"mailto:a@b.example", "50% & more?", "line one\r\nline two",
         "mailto:a@b.example?subject=50% & more?&body=line one\r\nline two"},
        {"", "", "", "?subject=&body="},
    };
    for (const Case& c : cases)
        Form1->CreateEmail(c.recipient, c.subject, c.body);
    ASSERT_EQ(shell_.requests.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(shell_.requests[i].file, std::optional<std::string>(cases[i].request));
        ExpectFixedArguments(shell_.requests[i]);
    }
}

TEST_F(LinksTest, EachPictureHandsOverItsOwnWebAddress) {
    struct Case {
        TImage* picture;
        const char* address;
        const char* path; // of the address
    };
    const Case cases[] = {
        {Form1->Image1, "https://www.debian.org", ""},
        {Form1->Image2, "https://www.dropbox.com", ""},
        {Form1->Image3, "https://vivaldi.com/download/", "/download/"},
    };
    for (const Case& c : cases) {
        ShellRecorder recorder;
        QTest::mouseClick(c.picture, Qt::LeftButton);
        ASSERT_EQ(recorder.requests.size(), 1u) << c.address;
        EXPECT_EQ(recorder.requests[0].file, std::optional<std::string>(c.address));
        ExpectFixedArguments(recorder.requests[0]);
        const QUrl url(QString::fromLatin1(c.address));
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_EQ(url.path(), c.path);
        EXPECT_TRUE(url.query().isEmpty());
    }
}

TEST_F(LinksTest, ClicksOnTheBottomStripOutsideItsLinksHandOverNothing) {
    // Right of the credit link, between the second picture and the link, and below the picture.
    for (const QPoint at : {QPoint(400, 12), QPoint(600, 3), QPoint(108, 12)}) {
        QTest::mouseClick(Form1->Panel2, Qt::LeftButton, {}, at);
        EXPECT_EQ(Form1->Panel2->childAt(at), nullptr) << at.x();
    }
    // Nor does a right click on a picture or the link.
    QTest::mouseClick(Form1->Image1, Qt::RightButton);
    QTest::mouseClick(Form1->mailme, Qt::RightButton);
    EXPECT_TRUE(shell_.requests.empty());
    EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LinksTest, EachCreditCaptionCarriesTheSignOnceInFrontOfItsDesignedCaption) {
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(Form3->SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    for (const QToolButton* link :
         {static_cast<QToolButton*>(Form1->mailme), static_cast<QToolButton*>(Form3->mailme)}) {
        EXPECT_EQ(link->text(), QString::fromUtf8("\u00a9 2004 Ilse Varden"));
        EXPECT_EQ(link->text().count(QChar(0x00A9)), 1);
        EXPECT_EQ(link->font().pixelSize(), 13);
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    }
    EXPECT_EQ(Form1->FilterGuardValue(), 1);
}

TEST_F(LinksTest, AFailingRequestIsReportedByTheGuardAndLaterClicksStillWork) {
    ReplaceShellExecute([](QWidget*, const char*, const char* file, const char*, const char*, int) {
        throw EShellTreeError(std::string("No handler for ") + file);
    });
    QTest::mouseClick(Form1->Image2, Qt::LeftButton);
    QTest::mouseClick(Form3->mailme, Qt::LeftButton);
    ASSERT_EQ(boxes_.boxes.size(), 2u);
    EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes_.boxes[0].text, "No handler for https://www.dropbox.com.");
    EXPECT_EQ(boxes_.boxes[1].text, QString::fromLatin1("No handler for ") + kEmailRequest + ".");
}

// The real opener, with a search path that holds only a folder of the test's own: empty, or
// with an xdg-open that records its arguments.
class DesktopOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bin_.isValid());
        savedPath_ = qgetenv("PATH");
        qputenv("PATH", bin_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("PATH", savedPath_); }

    QTemporaryDir bin_;
    QByteArray savedPath_;
};

TEST_F(DesktopOpenerTest, XdgOpenGetsTheAddressAsItsOneArgument) {
    const QString out = bin_.filePath(QStringLiteral("arguments"));
    QFile script(bin_.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Writes its argument count and arguments, one per line, then renames the file into place
    // so the test never reads half of it. The search path holds only this folder.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.part'\n"
                                "/bin/mv '%1.part' '%1'\n")
                     .arg(out)
                     .toLocal8Bit());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    OpenWithDesktop(kEmailRequest);
    for (int waited = 0; waited < 200 && !QFile::exists(out); ++waited)
        QTest::qWait(50);
    QFile arguments(out);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly)) << "xdg-open was not started";
    EXPECT_EQ(arguments.readAll(), QByteArray("1\n") + kEmailRequest + "\n");
}

TEST_F(DesktopOpenerTest, AMissingXdgOpenChangesNothing) {
    BoxRecorder boxes;
    EXPECT_NO_THROW(OpenWithDesktop("https://www.debian.org"));
    EXPECT_NO_THROW(
        ShellExecuteA(nullptr, "", "https://www.debian.org", nullptr, nullptr, SW_SHOWNORMAL));
    EXPECT_TRUE(boxes.boxes.empty());
}

} // namespace
