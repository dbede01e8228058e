#include "MessageBoxes.h"

#include "Form.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>

namespace ravelmark {

namespace {

// The screen a box stands on: that of the program's active window, else the primary one.
const QScreen* ScreenFor(const QWidget& box) {
    const QWidget* active = QApplication::activeWindow();
    return active != nullptr && active != &box ? active->screen() : box.screen();
}

// The frame the window manager puts around box. It is known only once the box is on the screen;
// until then the frame of the program's active window, which is there already, stands in for it.
QMargins ExpectedFrame(const QWidget& box) {
    if (const QWindow* own = box.windowHandle(); own != nullptr && !own->frameMargins().isNull())
        return own->frameMargins();
    const QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active != &box && active->windowHandle() != nullptr)
        return active->windowHandle()->frameMargins();
    return {};
}

// A message box that stands centred on the screen, its frame included. QDialog places a box
// before QMessageBox has given it its final size, and guesses a frame of its own, so the box is
// placed again once its size is known, before it is mapped.
class CentredMessageBox final : public QMessageBox {
protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (const QScreen* screen = ScreenFor(*this))
            move(ScreenCentre(screen->geometry(), size().grownBy(ExpectedFrame(*this))));
    }
};

// QMessageBox shows its text on the lines it is given as long as the box stays within the smaller
// of half the screen's width and 500 pixels. Past that it wraps the text itself, at word
// boundaries only, and a word longer than a line (a long path) makes the box grow to as much as
// 1000 pixels and is cut off at its edge. MakeBox therefore breaks the text to lines that keep the
// box within that width.
constexpr int kUnwrappedBoxWidth = 500;

// paragraph as lines no wider than width in font: broken at word boundaries, and inside a word
// that is wider than a line on its own. Each line keeps the blank it was broken at, so the lines
// joined are the paragraph again.
QStringList BreakParagraph(const QString& paragraph, const QFont& font, qreal width) {
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << paragraph.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// The width that box leaves its text label when the whole box is width pixels wide (the rest
// holds the margins, and the icon with its spacing), seen by laying the box out at that width.
int TextWidthIn(QMessageBox& box, const QLabel& label, int width) {
    box.ensurePolished();
    QLayout* layout = box.layout();
    layout->activate();
    layout->setGeometry(QRect(0, 0, width, layout->totalMinimumSize().height()));
    return label.width();
}

// text as the box shows it: wrapped at word boundaries, and inside a word too long for a line, to
// at most half the screen's width.
QString WrapForBox(QMessageBox& box, QLabel& label, const QString& text) {
    const QScreen* screen = ScreenFor(box);
    const int half = (screen != nullptr ? screen->availableGeometry().width() : 0) / 2;
    const int boxWidth = std::min(half, kUnwrappedBoxWidth);
    label.clear();
    const int width = TextWidthIn(box, label, boxWidth);
    if (width <= 0)
        return text;
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n'))
        lines << BreakParagraph(paragraph, label.font(), width);
    return lines.join(u'\n');
}

void PresentModally(const BoxRequest& request) {
    const std::unique_ptr<QMessageBox> box = MakeBox(request);
    box->exec();
}

// Holds the replaceable presenter. Only the user-interface thread shows boxes.
BoxPresenter& Presenter() {
    static BoxPresenter presenter;
    return presenter;
}

void Present(BoxKind kind, QString caption, const QString& text) {
    const BoxRequest request{kind, std::move(caption), text};
    if (const BoxPresenter& presenter = Presenter())
        presenter(request);
    else
        PresentModally(request);
}

} // namespace

BoxPresenter ReplaceBoxPresenter(BoxPresenter presenter) {
    return std::exchange(Presenter(), std::move(presenter));
}

void ShowMessage(const QString& text) {
    Present(BoxKind::Message, QApplication::applicationDisplayName(), text);
}

void ShowErrorBox(const QString& text) {
    Present(BoxKind::Error, QApplication::applicationDisplayName(), text);
}

void ShowApplicationErrorBox(const QString& text) {
    Present(BoxKind::ApplicationError, QStringLiteral("Application Error"), text);
}

std::unique_ptr<QMessageBox> MakeBox(const BoxRequest& request) {
    auto box = std::make_unique<CentredMessageBox>();
    box->setWindowTitle(request.caption);
    box->setIcon(request.kind == BoxKind::Message ? QMessageBox::NoIcon : QMessageBox::Critical);
    box->setTextFormat(Qt::PlainText);
    // A label shows a carriage return as a glyph of its own; the line ends are shown as lines.
    QString shown = request.text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    box->setWindowModality(Qt::ApplicationModal);
    if (auto* buttons = box->findChild<QDialogButtonBox*>())
        buttons->setCenterButtons(true);
    // The text is wrapped once the box is complete, since the icon and the margins take their
    // share of the width.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    box->setText(label != nullptr ? WrapForBox(*box, *label, shown) : shown);
    return box;
}

} // namespace ravelmark
