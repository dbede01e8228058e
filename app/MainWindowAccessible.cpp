// What a screen reader says about each control of the main window. The names say what a control
// is where its caption does not ("?", the pictures) and the descriptions what it does.

#include "MainWindow.h"

#include "Accessibility.h"
#include "Controls.h"
#include "Edit.h"
#include "FilterComboBox.h"
#include "Image.h"
#include "Links.h"
#include "Splitter.h"

namespace ravelmark {

namespace {
// Builds the description from the address constant itself, so the spoken address follows a change
// in Links.h. The constant must stay within Latin-1.
QString OpensAddress(const char* address) {
    return QStringLiteral("Opens %1 in the web browser.").arg(QString::fromLatin1(address));
}
} // namespace

// The constructor calls this after the controls are created and before FormCreate. The label and
// the depth box are dereferenced here, so they must exist by then.
void TForm1::DescribeControls() {
    setAccessibleDescription(
        QStringLiteral("Lists a folder's contents as a tree and saves them as a text file."));

    // List Folder gives the same result as the drop without any dragging.
    Describe(tv1, QStringLiteral("Folder tree"),
             QStringLiteral("The desktop's folders. Drag a folder from here onto the list pane, "
                            "or choose List Folder in its context menu."));
    // The menu entry's caption is repeated here as plain text, so renaming the entry means
    // changing this sentence too.
    Describe(tv2, QStringLiteral("List pane"),
             QStringLiteral("The dropped folder's sub-folders and files, down to the maximum "
                            "depth and kept to the chosen file type. Save list, or Save List... in "
                            "its context menu, writes it."));
    Describe(Splitter1, QStringLiteral("Splitter"),
             QStringLiteral("Drag it to resize the folder tree, or to the far left to fold the "
                            "tree away."));

    Describe(Panel1, QStringLiteral("Toolbar"),
             QStringLiteral("Save list, the maximum depth, the file type filter and help."));
    Describe(SpeedButton2, QStringLiteral("Save list"),
             QStringLiteral("Saves the list pane as a text file, one line per item, indented by "
                            "one tab per level."));
    // The name is read from the caption, so the spoken and the visible label agree.
    Describe(StaticText1, StaticText1->text(),
             QStringLiteral("The label of the maximum depth box."));
    // The buddy link ties the label to the box it names.
    StaticText1->setBuddy(mask1);
    // The count starts at the dropped folder: 1 is that folder alone, 2 adds its direct contents.
    Describe(mask1, QStringLiteral("Max Depth"),
             QStringLiteral("How many levels the list pane shows, the dropped folder counting as "
                            "the first. Enter applies it."));
    Describe(filter1, QStringLiteral("File type"),
             QStringLiteral("Keeps only files of the chosen type in the list pane. Other... asks "
                            "for a pattern of your own."));
    Describe(Panel3, QStringLiteral("Help area"), QStringLiteral("Holds the help button."));
    Describe(SpeedButton1, QStringLiteral("Help"), QStringLiteral("Opens the help window."));
    Describe(Image3, QStringLiteral("Web browser download"), OpensAddress(kImage3Address));

    Describe(Panel2, QStringLiteral("Links"),
             QStringLiteral("Web pages and an e-mail to the author."));
    // The name gives the kind of site, and the description adds the address that the picture
    // opens.
    Describe(Image1, QStringLiteral("Open-source system"), OpensAddress(kImage1Address));
    Describe(Image2, QStringLiteral("File sharing"), OpensAddress(kImage2Address));
    // A fixed name, independent of the caption, which FormCreate changes afterwards by putting a
    // sign in front of it.
    Describe(mailme, QStringLiteral("E-mail the author"),
             QStringLiteral("Starts an e-mail to the author in the mail program."));
}

} // namespace ravelmark
