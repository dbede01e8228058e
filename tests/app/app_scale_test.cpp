// The windows on a screen scaled by 2 (the test runs with QT_SCALE_FACTOR=2): they keep their
// designed sizes and proportions in device-independent pixels, a screenshot has every control at
// twice its place, and the pictures and the icon are drawn from their full resolution rather than
// blown up from a 1x drawing.

#include "AppWindowsTest.h"

#include "Form.h"
#include "JpegDecoder.h"

#include <QFile>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <cstdlib>

using namespace ravelmark;
using namespace ravelmark::testing;

namespace {

constexpr qreal kScale = 2.0;

QImage OnWhite(const QImage& image) {
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QImage pixels = image;
    pixels.setDevicePixelRatio(1); // compared pixel by pixel, whatever screen they were made for
    QPainter painter(&out);
    painter.drawImage(0, 0, pixels);
    return out;
}

// The mean difference per colour channel of two pictures of one size, laid on white.
double MeanDifference(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    const QImage x = OnWhite(a);
    const QImage y = OnWhite(b);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

QRect Scaled(const QRect& r) {
    return {r.topLeft() * kScale, r.size() * kScale};
}

class ScaleTest : public WindowsTest {
protected:
    // A screenshot of the window in device pixels, as its backing store is painted. (The offscreen
    // platform's screen grab cuts a scaled window to its size in device-independent pixels, so
    // the window renders itself.)
    static QImage Screenshot(QWidget* window) {
        QCoreApplication::processEvents();
        const QPixmap shot = window->grab();
        EXPECT_EQ(shot.devicePixelRatio(), kScale);
        return shot.toImage();
    }

    // The part of control, in its own coordinates, that its parent shows and that no sibling made
    // after it (and so lying above it) covers.
    static QRegion Uncovered(QWidget* control) {
        QRegion region = control->visibleRegion();
        const QObjectList& siblings = control->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(control) + 1; i < siblings.size(); ++i) {
            const auto* sibling = qobject_cast<QWidget*>(siblings[i]);
            if (sibling != nullptr && sibling->isVisible())
                region -= sibling->geometry().translated(-control->pos());
        }
        return region;
    }

    static QImage DecodedPicture(const char* resource) {
        QFile file(QString::fromLatin1(resource));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << resource;
        return DecodeJpeg(file.readAll()).image;
    }

    // The picture stretched over size device pixels as a painter does it.
    static QImage Stretched(const QImage& picture, QSize size) {
        QImage out(size, QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(out.rect(), picture);
        return out;
    }
};

TEST_F(ScaleTest, TheScreenIsScaledByTwo) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), kScale)
        << "run with QT_SCALE_FACTOR=2";
    ShowMainWindow();
    EXPECT_EQ(Form1->devicePixelRatio(), kScale);
}

// Each window keeps its designed size in device-independent pixels, so its screenshot is twice as
// wide and twice as high: the proportions stay.
TEST_F(ScaleTest, WindowsKeepTheirDesignedSizesAndScreenshotsAreTwiceAsLarge) {
    ShowMainWindow();
    Form3->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form3));
    Form2->setWindowModality(Qt::NonModal);
    Form2->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2));
    struct Case {
        QWidget* window;
        QSize size;
    };
    const Case cases[] = {
        {Form1, {680, 526}},
        {Form2, {316, 67}},
        {Form3, {525, 302}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        EXPECT_EQ(c.window->size(), c.size);
        EXPECT_EQ(Screenshot(c.window).size(), c.size * kScale);
    }
}

// Every control's own drawing is found in the window's screenshot at twice its designed place.
TEST_F(ScaleTest, ScreenshotShowsEachControlAtTwiceItsPlace) {
    ShowMainWindow();
    struct Case {
        const char* control;
        QRect inWindow; // designed place, in device-independent pixels of the window
    };
    const Case cases[] = {
        {"SpeedButton2", {9, 4, 71, 22}},     {"StaticText1", {99, 9, 0, 0}},
        {"mask1", {161, 4, 26, 21}},          {"filter1", {227, 4, 268, 21}},
        {"SpeedButton1", {550, 4, 23, 22}},   {"Image3", {577, 1, 102, 27}},
        {"tv1", {0, 29, 173, 472}},           {"tv2", {177, 29, 503, 472}},
        {"Image1", {0, 501, 24, 25}},         {"Image2", {25, 502, 82, 25}},
        {"mailme", {109, 503, 185, 22}},
    };
    const QImage shot = Screenshot(Form1);
    ASSERT_EQ(shot.size(), Form1->size() * kScale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget* control = ControlOf(Form1, c.control);
        const QRect place(control->mapTo(Form1, QPoint(0, 0)), control->size());
        EXPECT_EQ(place.topLeft(), c.inWindow.topLeft());
        if (!c.inWindow.isEmpty()) {
            EXPECT_EQ(place.size(), c.inWindow.size());
        }

        const QImage own = control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(own.size(), place.size() * kScale);
        const QImage there = shot.copy(Scaled(place)).convertToFormat(QImage::Format_ARGB32);
        // Compare where the control paints opaquely; a flat button leaves its parent's face
        // showing through, and that is not in its own drawing.
        int compared = 0;
        int differing = 0;
        // Only the part its parent leaves visible and no sibling covers reaches the screen.
        const QRegion visible = Uncovered(control);
        for (int row = 0; row < own.height(); ++row)
            for (int col = 0; col < own.width(); ++col) {
                const QRgb p = own.pixel(col, row);
                if (qAlpha(p) != 255 || !visible.contains(QPoint(col, row) / kScale))
                    continue;
                ++compared;
                const QRgb q = there.pixel(col, row);
                if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                        std::abs(qBlue(p) - qBlue(q)) > 24)
                    ++differing;
            }
        EXPECT_GE(compared, 40);
        EXPECT_LE(differing, compared / 50) << differing << " of " << compared;
    }
}

// A picture on the scaled screen is stretched from the decoded JPEG straight to its device pixels:
// its screenshot matches that drawing more closely than a 1x drawing enlarged by 2.
TEST_F(ScaleTest, PicturesAreDrawnAtTheFullResolutionOfTheScreen) {
    ShowMainWindow();
    struct Case {
        TImage* image;
        const char* resource;
    };
    const Case cases[] = {
        {Form1->Image1, ":/picture-a.jpg"},
        {Form1->Image2, ":/picture-b.jpg"},
        {Form1->Image3, ":/picture-c.jpg"},
    };
    const QImage shot = Screenshot(Form1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        const QRect place(c.image->mapTo(Form1, QPoint(0, 0)), c.image->size());
        // Picture B reaches one pixel below its strip; only what the strip shows is compared.
        const QRect visible = Scaled(c.image->visibleRegion().boundingRect());
        const QImage there = shot.copy(Scaled(place)).copy(visible);
        const QImage picture = DecodedPicture(c.resource);
        const QImage sharp = Stretched(picture, place.size() * kScale).copy(visible);
        const QImage enlarged =
            Stretched(Stretched(picture, place.size()), place.size() * kScale).copy(visible);
        const double toSharp = MeanDifference(there, sharp);
        const double toEnlarged = MeanDifference(there, enlarged);
        EXPECT_LT(toSharp, 2.0);
        EXPECT_LT(toSharp, toEnlarged / 2) << toSharp << " against " << toEnlarged;
    }
}

// The window icon on the scaled screen comes from a drawing made at that size, not from the
// 16-pixel icon enlarged.
TEST_F(ScaleTest, WindowIconHasADrawingForEachScaledSize) {
    struct Case {
        int size;
        const char* drawing;
    };
    const Case cases[] = {
        {16, ":/icons/ravelmark-32.png"},
        {24, ":/icons/ravelmark-48.png"},
        {32, ":/icons/ravelmark-64.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QPixmap pixmap = Form1->windowIcon().pixmap(QSize(c.size, c.size), kScale);
        const QImage drawing(QString::fromLatin1(c.drawing));
        ASSERT_EQ(pixmap.size(), drawing.size());
        const QImage enlarged = QImage(QStringLiteral(":/icon.png"))
                                    .scaled(drawing.size(), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
        const double toDrawing = MeanDifference(pixmap.toImage(), drawing);
        EXPECT_LT(toDrawing, 2.0);
        EXPECT_LT(toDrawing, MeanDifference(pixmap.toImage(), enlarged) / 4);
    }
}

} // namespace
