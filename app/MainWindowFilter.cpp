// The filter list of the main window's top strip.

#include "MainWindow.h"

#include "Controls.h"

#include <QComboBox>

namespace ravelmark {

void TForm1::CreateFilterList() {
    filter1 = new QComboBox(Panel1);
    filter1->setObjectName(QStringLiteral("filter1"));
    filter1->setGeometry(227, 4, 268, 21);
    SetFaceColour(filter1, clScrollBar());
}

} // namespace ravelmark
