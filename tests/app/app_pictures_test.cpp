// The three pictures: stored as designed, decoded by libjpeg on their first paint and only then,
// once, and stretched over their controls.

#include "AppWindowsTest.h"

#include "Controls.h"
#include "Exceptions.h"
#include "Image.h"
#include "JpegDecoder.h"

#include <QFile>

#include <cstdlib>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

// A failed open is only recorded as a test failure, because gtest's fatal ASSERT macros need a
// function returning void. The caller then goes on with empty data.
QByteArray Resource(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

TEST(PictureResourcesTest, StoredPicturesHaveTheirDesignedSizesAndKinds) {
    struct Case {
        const char* resource;
        QSize size;
        bool progressive;
    };
    const Case cases[] = {
        {":/picture-a.jpg", {354, 480}, true},
        {":/picture-b.jpg", {117, 60}, false},
        {":/picture-c.jpg", {121, 25}, false},
    };
    for (const Case& c : cases) {
        // A stored picture that cannot be decoded makes this throw EJPEG, which ends the whole
        // test, so the remaining cases and the icon go unchecked.
        const DecodedJpeg decoded = DecodeJpeg(Resource(QString::fromLatin1(c.resource)));
        EXPECT_EQ(decoded.image.size(), c.size) << c.resource;
        EXPECT_EQ(decoded.progressive, c.progressive) << c.resource;
    }
    const QImage icon(QStringLiteral(":/icon.png"));
    EXPECT_EQ(icon.size(), QSize(16, 16));
    EXPECT_EQ(icon.format(), QImage::Format_Indexed8);
    EXPECT_LE(icon.colorCount(), 16);
}

TEST(PictureResourcesTest, DataThatIsNoJpegIsRefusedWithAnError) {
    // Forty bytes are too few for a picture: one 8-bit quantization table alone holds 64 entries.
    QByteArray truncatedHeader = Resource(QStringLiteral(":/picture-b.jpg")).left(40);
    // The size in the message tells the cases apart: 0, 13 or 40 bytes.
    for (const QByteArray& data : {QByteArray(), QByteArray("not a picture"), truncatedHeader})
        EXPECT_THROW((void)DecodeJpeg(data), EJPEG) << data.size() << " bytes";
}

class PicturesTest : public WindowsTest {
protected:
    std::vector<TImage*> Pictures() const { return {Form1->Image1, Form1->Image2, Form1->Image3}; }
};

TEST_F(PicturesTest, EachPictureIsDecodedOnItsFirstPaintAndNeverAgain) {
    // Delivers what construction left pending, so a decode queued there would show up in the
    // counts.
    QCoreApplication::processEvents();
    for (const TImage* picture : Pictures())
        EXPECT_EQ(picture->DecodeCount(), 0) << "before the window is shown";

    ShowMainWindow();
    QCoreApplication::processEvents();
    for (const TImage* picture : Pictures())
        EXPECT_EQ(picture->DecodeCount(), 1) << picture->objectName().toStdString();

    // Painting again, at another size, after hiding and showing: no second decoding.
    for (TImage* picture : Pictures())
        picture->repaint();
    Form1->resize(900, 700);
    Form1->hide();
    ShowMainWindow();
    // grab() renders the control at once, so each picture is painted again here even if showing
    // the window has not yet brought a paint event.
    for (TImage* picture : Pictures()) {
        (void)picture->grab();
        EXPECT_EQ(picture->DecodeCount(), 1) << picture->objectName().toStdString();
    }
    // The count alone does not prove success, since a failed load also counts as one; a failure
    // would have left an error box.
    EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(PicturesTest, APictureOutOfSightIsNotDecoded) {
    ShowMainWindow();
    QCoreApplication::processEvents();
    Form1->Image3->hide();
    // A local child of the panel: it is destroyed at the end of the test, before its parent, and
    // takes itself off the panel's list of children.
    TImage late(Form1->Panel2, QStringLiteral(":/picture-c.jpg"));
    late.setGeometry(300, 0, 50, 20);
    late.hide();
    Form1->repaint();
    EXPECT_EQ(late.DecodeCount(), 0);
    late.show();
    // show() only schedules a paint, while repaint() paints before it returns, so the count can be
    // read without turning the event loop.
    late.repaint();
    EXPECT_EQ(late.DecodeCount(), 1);
}

// The whole stored picture fills the control: compared with the picture scaled to the control's
// size without keeping its aspect ratio.
TEST_F(PicturesTest, PicturesAreStretchedOverTheirControls) {
    ShowMainWindow();
    const std::pair<TImage*, const char*> cases[] = {{Form1->Image1, ":/picture-a.jpg"},
                                                     {Form1->Image2, ":/picture-b.jpg"},
                                                     {Form1->Image3, ":/picture-c.jpg"}};
    for (const auto& [picture, resource] : cases) {
        const QImage shown = picture->grab().toImage().convertToFormat(QImage::Format_RGB888);
        const QImage expected =
            DecodeJpeg(Resource(QString::fromLatin1(resource)))
                .image.scaled(picture->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Must be fatal: the loop below reads both images at the same coordinates, bounded by the
        // size of the first.
        ASSERT_EQ(shown.size(), expected.size()) << resource;
        long difference = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                              std::abs(qBlue(a) - qBlue(b));
            }
        // The mean difference per colour channel, on a scale of 0 to 255. For 2 x 1 pixels with a
        // summed difference of 60 it is 60 / (3 * 2 * 1) = 10, which passes. Being a mean, it
        // tolerates small resampling differences everywhere, but also a large one confined to a
        // few pixels. The leading 3.0 keeps the product in floating point.
        const double perChannel = double(difference) / (3.0 * shown.width() * shown.height());
        EXPECT_LT(perChannel, 12.0) << resource;
    }
}

TEST_F(PicturesTest, ABrokenPictureIsReportedOnceAndTheWindowGoesOn) {
    ShowMainWindow();
    TImage broken(Form1->Panel2, QStringLiteral(":/no-such-picture.jpg"));
    broken.setGeometry(300, 0, 50, 20);
    broken.show();
    broken.repaint();
    // The second paint must neither try the load again nor open a second box; the failed first
    // attempt is the one counted.
    broken.repaint();
    EXPECT_EQ(broken.DecodeCount(), 1);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes_.boxes[0].caption, "Ravelmark");
    EXPECT_EQ(boxes_.boxes[0].text, "Picture :/no-such-picture.jpg is missing.");
}

} // namespace
