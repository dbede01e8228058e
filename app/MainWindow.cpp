#include "MainWindow.h"

#include "AlignLayout.h"
#include "Application.h"
#include "Controls.h"
#include "Guard.h"
#include "Image.h"
#include "RebuildMonitor.h"

#include "Edit.h"
#include "FilterComboBox.h"
#include "SaveDialog.h"

namespace ravelmark {

TForm1::TForm1() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    setWindowIcon(ProgramIcon());
    // The outer frame's place and the client size; the window is not centred.
    move(226, 111);
    resize(680, 526);

    // The order of creation is the order of alignment: the strips take the top and the bottom,
    // the folder tree the left of the band between them, the splitter the right of the tree, and
    // the list pane the rest.
    CreateTopStrip();
    CreateBottomStrip();
    CreateTrees();
    CreateSplitter();
    // Place everything now rather than at the first showing, so the window is complete when
    // FormCreate runs and before anything is painted.
    AlignLayoutOf(this).Realign();
    AlignLayoutOf(Panel1).Realign();
    SetMinimumClientSize();

    sv1 = std::make_unique<TSaveDialog>(this);

    SetTabOrder();
    DescribeControls();
    BindEvents();
    BindListEvents();
    BindFolderTreeEvents();
    AddMenuEntries();
    FormCreate(this);
    // Every setting and binding is in place: the trees build their roots.
    tv1->Loaded();
    tv2->Loaded();
}

TForm1::~TForm1() = default;

void TForm1::SetTabOrder() {
    // Only these four take the focus; the tab chain wraps from the filter list to the folder tree.
    setTabOrder(tv1, tv2);
    setTabOrder(tv2, mask1);
    setTabOrder(mask1, filter1);
    // The first control in the tab order has the focus when the window first becomes active.
    tv1->setFocus();
}

void TForm1::BindEvents() {
    Bind(SpeedButton1, &TSpeedButton::clicked, this, &TForm1::SpeedButton1Click);
    Bind(mailme, &TSpeedButton::clicked, this, &TForm1::mailmeClick);
    Bind(Image1, &TImage::clicked, this, &TForm1::Image1Click);
    Bind(Image2, &TImage::clicked, this, &TForm1::Image2Click);
    Bind(Image3, &TImage::clicked, this, &TForm1::Image3Click);
}

void TForm1::FormCreate(QObject*) {
    FilterGuard = 1;
    mailme->setText(QChar(0x00A9) + mailme->text());
}

} // namespace ravelmark
