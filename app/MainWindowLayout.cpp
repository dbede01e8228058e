// The strips of the main window and the splitter: their controls' places, sizes, fonts, colours
// and pointers as designed.

#include "MainWindow.h"

#include "AlignLayout.h"
#include "Controls.h"
#include "Image.h"
#include "Links.h"
#include "Splitter.h"

#include "Edit.h"
#include "FilterComboBox.h"

namespace ravelmark {

namespace {

template <typename Control> Control* Named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

} // namespace

void TForm1::CreateTopStrip() {
    Panel1 = Named(new TPanel(this, TBevel::bvRaised), "Panel1");
    Panel1->setGeometry(0, 0, 680, 29);
    SetAlign(Panel1, TAlign::alTop);

    SpeedButton2 = Named(new TSpeedButton(Panel1, QStringLiteral("Save list")), "SpeedButton2");
    SpeedButton2->setGeometry(9, 4, 71, 22);
    SpeedButton2->setFont(SansSerif(11, {.underline = true}));
    SetTextColour(SpeedButton2, clBlue);
    SpeedButton2->setCursor(Qt::PointingHandCursor);

    // Its size follows its caption in the desktop's face.
    StaticText1 = Named(new TStaticText(Panel1, QStringLiteral("Max Depth:")), "StaticText1");
    StaticText1->move(99, 9);

    mask1 = Named(new TEdit(QStringLiteral("3"), Panel1), "mask1");
    mask1->setGeometry(161, 4, 26, 21);
    SetFaceColour(mask1, clScrollBar());

    CreateFilterList();

    // The right-hand pair follows the right edge: the picture at the edge, the "?" holder left of
    // it. Made after the controls at the left, they lie above them when a narrow window makes
    // them overlap.
    Image3 = Named(new TImage(Panel1, QStringLiteral(":/picture-c.jpg")), "Image3");
    Image3->setGeometry(577, 1, 102, 27);
    Image3->setCursor(Qt::PointingHandCursor);
    SetAlign(Image3, TAlign::alRight);

    Panel3 = Named(new TPanel(Panel1, TBevel::bvNone), "Panel3");
    Panel3->setGeometry(540, 1, 37, 27);
    SetAlign(Panel3, TAlign::alRight);

    SpeedButton1 = Named(new TSpeedButton(Panel3, QStringLiteral("?")), "SpeedButton1");
    SpeedButton1->setGeometry(10, 3, 23, 22);
    SpeedButton1->setFont(SansSerif(11, {.bold = true}));
    SetTextColour(SpeedButton1, clBlue);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
}

void TForm1::CreateBottomStrip() {
    Panel2 = Named(new TPanel(this, TBevel::bvNone), "Panel2");
    Panel2->setGeometry(0, 501, 680, 25);
    // The hand over the whole strip, although the strip itself does nothing on a click.
    Panel2->setCursor(Qt::PointingHandCursor);
    SetAlign(Panel2, TAlign::alBottom);

    Image1 = Named(new TImage(Panel2, QStringLiteral(":/picture-a.jpg")), "Image1");
    Image1->setGeometry(0, 0, 24, 25);
    Image1->setCursor(Qt::PointingHandCursor);

    // No pointer of its own: it shows the strip's hand.
    Image2 = Named(new TImage(Panel2, QStringLiteral(":/picture-b.jpg")), "Image2");
    Image2->setGeometry(25, 1, 82, 25);

    mailme = Named(new TSpeedButton(Panel2, QString::fromLatin1(kCreditCaption)), "mailme");
    mailme->setGeometry(109, 2, 185, 22);
    mailme->setFont(SansSerif(13, {.underline = true}));
    SetTextColour(mailme, clBlue);
    mailme->setCursor(Qt::PointingHandCursor);
}

void TForm1::SetMinimumClientSize() {
    // Narrower than this, the "?" holder and picture C, which follow the right edge, would lie
    // over the filter list and take its clicks; lower, the panes would have no room for a few
    // rows and their scroll bars. Measured at the designed size, before any resize.
    constexpr int kPanesLeastHeight = 120;
    const int rightPair = Panel1->width() - Panel3->x();
    const int leftControls = filter1->geometry().right() + 1;
    setMinimumSize(leftControls + rightPair,
                   Panel1->height() + Panel2->height() + kPanesLeastHeight);
}

void TForm1::CreateSplitter() {
    Splitter1 = Named(new TSplitter(this), "Splitter1");
    Splitter1->setGeometry(173, 29, 4, 472);
    SetAlign(Splitter1, TAlign::alLeft);
}

} // namespace ravelmark
