#include "Unit2.h"

namespace ravelmark {

TForm2::TForm2(QWidget* owner)
    // A fixed dialog border: a title bar with the close box only, no resizing.
    : TForm(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("New File Filter"));
    setAttribute(Qt::WA_QuitOnClose, false);
    move(206, 107);
    setFixedSize(316, 67);
}

} // namespace ravelmark
