// "Save list": the save dialog, the listing file, and the confirmation.
//
// Both touch the file system on the window's thread. Qt's dialog reads the entries' details of
// the folder it shows on a thread of its own (which may stay waiting for a mount that never
// answers; the program's end lets it be, see TSaveDialog::LetGoAtExit), but it checks on this
// thread the folder it opens at and every folder the user goes into; a mount that does not
// answer there holds the window. The listing is written on this thread into the folder the
// dialog has just shown, so it waits only if that mount stops answering in between.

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
