/*
 * Builds the fonts, colours and simple controls that the windows are made of. The colour getters
 * read the application's palette at each call, while the two setters change a control's own
 * palette. TStaticText fits its box again after a new caption or font.
 */
#include "Controls.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

namespace ravelmark {

QFont SansSerif(int pixelHeight, FontStyle style) {
    QFont font(QString::fromLatin1(kSansSerifFace));
    // Without the face, the font database falls back on the desktop's sans-serif.
    font.setStyleHint(QFont::SansSerif);
    // Pixels, not points, so the size does not depend on the screen's reported resolution.
    font.setPixelSize(pixelHeight);
    font.setBold(style.bold);
    font.setUnderline(style.underline);
    return font;
}

QColor clBtnFace() {
    return QApplication::palette().color(QPalette::Button);
}

QColor clScrollBar() {
    return QApplication::palette().color(QPalette::Midlight);
}

QColor clWindowText() {
    return QApplication::palette().color(QPalette::WindowText);
}

void SetTextColour(QWidget* control, const QColor& colour) {
    // Works on a copy of the control's palette, so the roles not named here keep their colours.
    QPalette palette = control->palette();
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, colour);
    control->setPalette(palette);
}

void SetFaceColour(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    // An edit box fills with Base, a drop-down list with Button.
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Base})
        palette.setColor(role, colour);
    control->setPalette(palette);
}

TPanel::TPanel(QWidget* parent, TBevel bevel) : QFrame(parent) {
    if (bevel == TBevel::bvRaised) {
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Raised);
        // The line takes room on each side: a 100 x 30 panel leaves 98 x 28 for its contents.
        setLineWidth(1);
    } else {
        setFrameShape(QFrame::NoFrame);
    }
}

TSpeedButton::TSpeedButton(QWidget* parent, const QString& caption) : QToolButton(parent) {
    setText(caption);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(true);
    // A press leaves the focus where it was, so a TEdit being typed in does not run its OnExit.
    setFocusPolicy(Qt::NoFocus);
}

TStaticText::TStaticText(QWidget* parent, const QString& caption) : QLabel(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetCaption(caption);
}

void TStaticText::SetCaption(const QString& caption) {
    setText(caption);
    adjustSize();
}

void TStaticText::changeEvent(QEvent* event) {
    // Goes first, so that QLabel has taken in the new font before adjustSize asks for its size.
    QLabel::changeEvent(event);
    // Another face or size gives the caption another extent.
    if (event->type() == QEvent::FontChange)
        adjustSize();
}

} // namespace ravelmark
