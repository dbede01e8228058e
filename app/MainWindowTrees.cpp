// The two folder trees of the main window: the folder tree tv1 at the left and the list pane tv2,
// which fills the rest of the band between the strips.

#include "MainWindow.h"

#include "AlignLayout.h"

#include <QTreeView>

namespace ravelmark {

void TForm1::CreateTrees() {
    tv1 = new QTreeView(this);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setGeometry(0, 29, 173, 472);
    SetAlign(tv1, TAlign::alLeft);

    tv2 = new QTreeView(this);
    tv2->setObjectName(QStringLiteral("tv2"));
    tv2->setGeometry(177, 29, 503, 472);
    SetAlign(tv2, TAlign::alClient);
}

} // namespace ravelmark
