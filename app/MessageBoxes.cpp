#include "MessageBoxes.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ravelmark {

namespace {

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
    Present(BoxKind::Message, QGuiApplication::applicationDisplayName(), text);
}

void ShowErrorBox(const QString& text) {
    Present(BoxKind::Error, QGuiApplication::applicationDisplayName(), text);
}

void ShowApplicationErrorBox(const QString& text) {
    Present(BoxKind::ApplicationError, QStringLiteral("Application Error"), text);
}

std::unique_ptr<QMessageBox> MakeBox(const BoxRequest& request) {
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(request.caption);
    box->setIcon(request.kind == BoxKind::Message ? QMessageBox::NoIcon : QMessageBox::Critical);
    box->setTextFormat(Qt::PlainText);
    // A label shows a carriage return as a glyph of its own; the line ends are shown as lines.
    QString shown = request.text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box->setText(shown);
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    box->setWindowModality(Qt::ApplicationModal);
    if (auto* buttons = box->findChild<QDialogButtonBox*>())
        buttons->setCenterButtons(true);
    // QMessageBox itself wraps the text, at word boundaries and inside a word too long for a line,
    // to at most the smaller of 500 pixels and half the screen's width.
    return box;
}

} // namespace ravelmark
