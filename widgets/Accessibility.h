#pragma once

// What a screen reader is told about the windows' controls: each control's accessible name and
// description, and the interfaces of the program's own controls that Qt cannot guess: a picture
// that opens a web page is a link, the splitter bar a separator, a strip a panel, the main window
// a frame and the others dialogs, the filter list a drop-down list with a name of its own; and a
// speed button's or a picture's press answers at once, its action following.

#include <QString>
#include <QWidget>

namespace ravelmark {

// Gives control the name a screen reader announces and the description it reads on request.
void Describe(QWidget* control, const QString& name, const QString& description);

// Registers those interfaces with Qt's accessibility. Every window calls it when
// it is made, before anything asks for an accessible interface; later calls do nothing.
void InstallAccessibleRoles();

} // namespace ravelmark
