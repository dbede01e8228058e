/*
 * Builds the help window: a read-only box with fixed text above a row with a close button and a
 * credit button that starts an e-mail. The constructor makes the controls, sizes the font with
 * FitHelpText, fills the box from HelpLines and binds the clicks, and calls FormCreate last to
 * finish the credit caption. FitHelpText measures the same lines that the box then shows, so a
 * change to the text can change the font size too.
 */
#include "Unit3.h"

#include "Accessibility.h"
#include "AlignLayout.h"
#include "Application.h"
#include "Controls.h"
#include "Guard.h"
#include "Links.h"
#include "MainWindow.h"

#include <QFontMetricsF>
#include <QTextEdit>

#include <algorithm>

namespace ravelmark {

// The list is built on the first call and shared by later ones, so the reference stays valid. Each
// entry is one row of the box, broken in mid-sentence where need be; the widest entry limits the
// font size of the whole text.
const QStringList& HelpLines() {
    static const QStringList lines{
        QStringLiteral("Drag folders from the left and drop them into the window on "),
        QStringLiteral("the right. Depth is the number of sub folders to view. Choose a "),
        QStringLiteral("filter for specific file types. You can choose a built in file type "),
        QStringLiteral("or choose \"Other...\" for a custom file type. Press the Save "),
        QStringLiteral("button to save the list of folders and files to a text file. The file "),
        QStringLiteral("you create can be opened in Word or any other word  "),
        QStringLiteral("processing software for modification and printing."),
        QString(),
        QStringLiteral("Note: If you drop a large folder such as \"my computer\" or a cd "),
        QStringLiteral("- rom folder, expect to wait a while."),
    };
    return lines;
}

// Tries pixel sizes from 19 downwards and returns the face at the first one where all rows fit in
// height and width. The box needs its final geometry and frame before the call, as the room is
// measured from them.
QFont FitHelpText(const QTextEdit& box, QFont face) {
    constexpr int kDesignedHeight = 19;
    // The document keeps its margin inside the frame on every side.
    const qreal margin = box.document()->documentMargin();
    const QSizeF room = QSizeF(box.contentsRect().size()) - QSizeF(2 * margin, 2 * margin);
    // The last size tried is 2, so the pixel size stays positive; if even that does not fit, the
    // face is returned at 2 pixels.
    for (int height = kDesignedHeight; height > 1; --height) {
        face.setPixelSize(height);
        const QFontMetricsF metrics(face);
        // A line's trailing blanks count: the box would not wrap for them, but a selection
        // shows them.
        const bool fits = metrics.lineSpacing() * qreal(HelpLines().size()) <= room.height() &&
                          std::ranges::all_of(HelpLines(), [&](const QString& line) {
                              // A wider line would wrap and take a second row, which the height
                              // test does not count: it allows for ten rows, so a line spacing of
                              // 22 needs 220 pixels.
                              return metrics.horizontalAdvance(line) <= room.width();
                          });
        if (fits)
            break;
    }
    return face;
}

TForm3::TForm3(QWidget* owner) : TForm(owner, Qt::Tool) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Ravelmark Help Screen"));
    setWindowIcon(ProgramIcon());
    // Closing the help window does not end the program, even when no other window is visible.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The user cannot resize it: the client area is fixed.
    setFixedSize(525, 302);
    SetPosition(TPosition::poScreenCenter);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(0, 0, 525, 271);
    SetAlign(RichEdit1, TAlign::alTop);
    RichEdit1->setReadOnly(true);
    // Read-only, but the text can still be selected, with the mouse and from the keyboard.
    RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
    // With both scroll bars off, nothing would show that text runs past the edge, so the font has
    // to fit the box.
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The designed 19 pixels, or smaller where the face is too wide for the box at that size.
    RichEdit1->setFont(FitHelpText(*RichEdit1, SansSerif(19)));
    // Plain text: one paragraph per line, blanks and quotes kept as they are.
    RichEdit1->setPlainText(HelpLines().join(u'\n'));

    SpeedButton1 = new TSpeedButton(this, QStringLiteral("Close"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(2, 277, 72, 22);
    SpeedButton1->setFont(SansSerif(11, {.bold = true}));
    SetTextColour(SpeedButton1, clBlue);

    mailme = new TSpeedButton(this, QString::fromLatin1(kCreditCaption));
    mailme->setObjectName(QStringLiteral("mailme"));
    mailme->setGeometry(339, 277, 185, 22);
    mailme->setFont(SansSerif(13, {.underline = true}));
    SetTextColour(mailme, clBlue);
    mailme->setCursor(Qt::PointingHandCursor);

    AlignLayoutOf(this).Realign();

    Bind(SpeedButton1, &TSpeedButton::clicked, this, &TForm3::SpeedButton1Click);
    Bind(mailme, &TSpeedButton::clicked, this, &TForm3::mailmeClick);

    setAccessibleDescription(QStringLiteral("How to use Ravelmark."));
    Describe(RichEdit1, QStringLiteral("Help text"),
             QStringLiteral("How to drop a folder, choose the depth and the filter, and save the "
                            "list."));
    Describe(SpeedButton1, QStringLiteral("Close"), QStringLiteral("Closes the help window."));
    Describe(mailme, QStringLiteral("E-mail the author"),
             QStringLiteral("Starts an e-mail to the author in the mail program."));
    FormCreate(this);
}

void TForm3::SpeedButton1Click(QObject*) {
    Close();
}

void TForm3::mailmeClick(QObject*) {
    Form1->CreateEmail(kContactAddress, kContactSubject, kContactBody);
}

void TForm3::FormCreate(QObject*) {
    mailme->setText(QChar(0x00A9) + mailme->text());
}

} // namespace ravelmark
