#pragma once

// The "Save list" dialog: Qt's own save dialog with the listing's file types (the plain listing
// first), the chosen type's extension added to a name typed without one, the overwrite question,
// and the last chosen path and type remembered for the run.

#include "ListingForms.h"

#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace ravelmark {

class TSaveDialog {
public:
    explicit TSaveDialog(QWidget* owner);
    ~TSaveDialog();
    TSaveDialog(const TSaveDialog&) = delete;
    TSaveDialog& operator=(const TSaveDialog&) = delete;

    // Shows the dialog modally; true with FileName set when the user confirmed a name.
    bool Execute();
    [[nodiscard]] const QString& FileName() const noexcept { return fileName_; }
    // The form of the file type chosen with it.
    [[nodiscard]] ListingForm Form() const noexcept { return form_; }
    // Called once the event loop has ended, for good: the dialog is let go, never destroyed (see
    // SaveDialog.cpp). Execute must not be called after it.
    void LetGoAtExit();

    // The dialog itself, for tests that type into it.
    [[nodiscard]] QFileDialog* Dialog() const noexcept { return dialog_.get(); }

    static inline const QString kFilterDescription = QStringLiteral("Text file {*.txt)");
    // The dialog's file types in order, one per form, each as the dialog shows it.
    [[nodiscard]] static QString FilterOf(ListingForm form);

    // Runs the set-up dialog and returns its result (QDialog::Accepted or Rejected). The real
    // runner is QDialog::exec; tests put one in place that works the dialog and returns.
    using Runner = std::function<int(QFileDialog& dialog)>;
    static Runner ReplaceRunner(Runner runner);

private:
    std::unique_ptr<QFileDialog> dialog_;
    QString fileName_ = QStringLiteral("*.txt");
    ListingForm form_ = ListingForm::kText;
};

} // namespace ravelmark
