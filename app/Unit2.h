#pragma once

// The custom filter dialog, Form2: made hidden at start-up and kept until the program ends.

#include "Form.h"

namespace ravelmark {

class TForm2 final : public TForm {
    Q_OBJECT
public:
    // owner: the main window, above which the dialog stands.
    explicit TForm2(QWidget* owner);
    Q_DISABLE_COPY_MOVE(TForm2)
};

} // namespace ravelmark
