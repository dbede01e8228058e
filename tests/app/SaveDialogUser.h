#pragma once

// A user working Qt's save dialog by typing, for the tests of "Save list" on the real dialog,
// which refuses any file outside the test's own folder.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ravelmark::testing {

// Works the real save dialog as a user does: opens it, notes its folder and the text of its name
// box, then types each text of this opening's turn over the name box and presses Enter after
// it (a folder's path goes to that folder, a file name chooses the file). A turn with nothing
// to type cancels with Escape; a dialog still open after the last text is cancelled too.
//
// The tests run as root: a file the dialog chose outside the test's own folder is refused (the
// dialog is then reported cancelled, so nothing is written there), whatever went wrong before.
struct SaveDialogUser {
    explicit SaveDialogUser(std::string inside) : folder(std::move(inside)) {}

    std::string folder;                      // the test's own folder
    std::vector<std::vector<QString>> typed; // what is typed at each opening, in turn
    bool replaceWhenAsked = true;            // the answer to the dialog's overwrite question
    // The file type chosen with the keyboard at each opening before typing (its row in the list;
    // none or -1: the one shown is kept).
    std::vector<int> typeRows;
    // Runs before each key typed into the name box, with the text and the place of the key in
    // it: a test puts there what may happen between two keys (a late focus change, say).
    std::function<void(const QString& text, qsizetype at)> beforeKey;

    std::vector<QStringList> typeLists; // the file types offered at each opening
    std::vector<QString> shownTypes;    // the file type shown at each opening

    std::vector<QString> names;       // the name box's text at each opening
    std::vector<QString> directories; // the dialog's folder at each opening
    std::vector<bool> openAfterEnter; // for every text typed, whether the dialog stayed open
    std::vector<QString> questions;   // the texts of the dialog's own questions
    std::vector<QString> refused;     // files chosen outside the test's folder

    int Run(QFileDialog& dialog) {
        const int result = Work(dialog);
        if (result != QDialog::Accepted)
            return result;
        const QStringList files = dialog.selectedFiles();
        const QString chosen = files.isEmpty() ? QString() : files.front();
        if (Inside(chosen))
            return result;
        ADD_FAILURE() << "the save dialog chose " << chosen.toStdString()
                      << ", outside the test's folder " << folder << ": refused";
        refused.push_back(chosen);
        return QDialog::Rejected;
    }

    // Whether `path` lies in the test's folder, by its text and, where its folder exists, by
    // that folder's real path (a link inside may lead out).
    [[nodiscard]] bool Inside(const QString& path) const {
        const QString own = QString::fromStdString(folder);
        const QString clean = QDir::cleanPath(path);
        if (own.isEmpty() || !QFileInfo(clean).isAbsolute() ||
            !clean.startsWith(own + QLatin1Char('/')))
            return false;
        const QString parent = QFileInfo(clean).absolutePath();
        const QString real = QFileInfo(parent).canonicalFilePath();
        const QString ownReal = QFileInfo(own).canonicalFilePath();
        return real.isEmpty() || ownReal.isEmpty() || real == ownReal ||
               real.startsWith(ownReal + QLatin1Char('/'));
    }

    int Work(QFileDialog& dialog) {
        dialog.open();
        if (!QTest::qWaitForWindowExposed(&dialog))
            ADD_FAILURE() << "the save dialog did not show";
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit == nullptr) {
            ADD_FAILURE() << "no name box";
            dialog.reject();
            return dialog.result();
        }
        names.push_back(edit->text());
        directories.push_back(dialog.directory().absolutePath());
        const std::size_t turn = names.size() - 1;
        if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            QStringList items;
            for (int i = 0; i < types->count(); ++i)
                items.push_back(types->itemText(i));
            typeLists.push_back(items);
            shownTypes.push_back(types->currentText());
            if (turn < typeRows.size() && typeRows[turn] >= 0) {
                // As the user does: the list has the focus, Home, then Down to the type.
                types->setFocus();
                QTest::keyClick(types, Qt::Key_Home);
                for (int i = 0; i < typeRows[turn]; ++i)
                    QTest::keyClick(types, Qt::Key_Down);
            }
        } else {
            ADD_FAILURE() << "no file type list";
        }
        const std::vector<QString> texts =
            turn < typed.size() ? typed[turn] : std::vector<QString>{};
        if (texts.empty())
            QTest::keyClick(edit, Qt::Key_Escape);
        for (const QString& text : texts) {
            if (!dialog.isVisible())
                break;
            // A completion list left open by the last text is closed, as the user's next click
            // does.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (!TakeKeyboard(dialog, *edit))
                break;
            edit->selectAll();
            // Key by key, each only while the name box has the keyboard, as a user can type
            // nothing else: the dialog keeps its file list's selection in step with the typed
            // name only while the box has it. Keys sent to a box without it left the selection
            // of every folder on a typed path standing, "/" first, and Enter then went to "/":
            // under load a late focus change between two keys did that, and the next name typed
            // was saved at the root of the machine.
            for (qsizetype at = 0; at < text.size(); ++at) {
                if (beforeKey)
                    beforeKey(text, at);
                if (!TakeKeyboard(dialog, *edit))
                    break;
                QTest::keyClicks(edit, text.mid(at, 1));
            }
            if (edit->text() != text || !TakeKeyboard(dialog, *edit)) {
                ADD_FAILURE() << "typed " << text.toStdString() << ", the name box holds "
                              << edit->text().toStdString();
                break;
            }
            // The dialog's own overwrite question is modal; it is answered once it shows.
            QTimer::singleShot(0, &dialog, [this] { AnswerQuestion(); });
            // Accepting or refusing happens inside the key's handling.
            QTest::keyClick(edit, Qt::Key_Return);
            QApplication::processEvents();
            openAfterEnter.push_back(dialog.isVisible());
        }
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }

    // Gives the name box the keyboard, as a user's click on it does: the dialog active, the box
    // its focus. Says whether the box has it.
    static bool TakeKeyboard(QFileDialog& dialog, QLineEdit& edit) {
        if (edit.hasFocus())
            return true;
        if (!dialog.isActiveWindow()) {
            dialog.activateWindow();
            if (!QTest::qWaitForWindowActive(&dialog)) {
                ADD_FAILURE() << "the save dialog is not active";
                return false;
            }
        }
        edit.setFocus();
        if (!QTest::qWaitFor([&] { return edit.hasFocus(); })) {
            ADD_FAILURE() << "the name box does not take the keyboard";
            return false;
        }
        return true;
    }

    void AnswerQuestion() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        questions.push_back(box->text());
        box->button(replaceWhenAsked ? QMessageBox::Yes : QMessageBox::No)->click();
    }
};

} // namespace ravelmark::testing
