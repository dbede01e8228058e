#pragma once

// The simple controls of the windows: panels, flat speed buttons and static text, and the fonts
// and system colours that the windows are designed with.

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

namespace ravelmark {

// The face that stands in for the design's "MS Sans Serif". Its widths are close to the design's,
// so captions fit the boxes laid out for them, where the desktop's usual sans-serif (DejaVu Sans)
// is an eighth to a quarter wider. It is in the package fonts-liberation2.
inline constexpr const char* kSansSerifFace = "Liberation Sans";

// The design's "MS Sans Serif" at a height in pixels: kSansSerifFace at that size, or the
// desktop's sans-serif face where kSansSerifFace is not installed.
struct FontStyle {
    bool bold = false;
    bool underline = false;
};
[[nodiscard]] QFont SansSerif(int pixelHeight, FontStyle style = {});

// The system colours the design names.
[[nodiscard]] QColor clBtnFace();
// The scroll bar's colour. Qt's palette has no role for it; Midlight is the shade the desktop
// styles paint a scroll bar's groove with.
[[nodiscard]] QColor clScrollBar();
[[nodiscard]] QColor clWindowText();
inline constexpr QColor clBlue{0, 0, 255};

// Sets the colour that control paints its text with.
void SetTextColour(QWidget* control, const QColor& colour);
// Sets the colour that an edit box or a list fills its face with.
void SetFaceColour(QWidget* control, const QColor& colour);

enum class TBevel { bvNone, bvRaised };

// A panel: a plain strip, with a raised bevel one pixel wide or none. Its aligned children are
// laid out within the bevel.
class TPanel final : public QFrame {
    Q_OBJECT
public:
    TPanel(QWidget* parent, TBevel bevel);
};

// A flat speed button: its caption on the face of its parent, a raised frame only while the pointer
// is over it, a click of the left mouse button as its action, and never the keyboard focus.
class TSpeedButton final : public QToolButton {
    Q_OBJECT
public:
    TSpeedButton(QWidget* parent, const QString& caption);
};

// Static text: a caption drawn from its top left corner, in a box that sizes itself to the caption,
// and that never takes the focus.
class TStaticText final : public QLabel {
    Q_OBJECT
public:
    TStaticText(QWidget* parent, const QString& caption);

    void SetCaption(const QString& caption);

protected:
    void changeEvent(QEvent* event) override;
};

} // namespace ravelmark
