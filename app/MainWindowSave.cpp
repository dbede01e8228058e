// "Save list": the save dialog, the listing file, and the confirmation.

#include "MainWindow.h"

#include "ListingFile.h"
#include "MessageBoxes.h"
#include "SaveDialog.h"

namespace ravelmark {

void TForm1::SpeedButton2Click(QObject*) {
    if (!sv1->Execute())
        return; // cancelled: nothing written, nothing shown
    WriteListingFile(tv2->Tree(), sv1->FileName());
    ShowMessage(sv1->FileName() + QStringLiteral(" saved."));
}

} // namespace ravelmark
