#pragma once

// The small window a long rebuild of the list shows: how many items are listed so far, the
// folder being read, and "Stop". Escape and the window's close box ask for the same as "Stop".
// It only reports and asks; whoever runs the rebuild decides what a stop does.

#include <QDialog>
#include <QString>

#include <cstddef>

class QLabel;
class QPushButton;

namespace ravelmark {

class ProgressWindow final : public QDialog {
    Q_OBJECT
public:
    // owner: the window it stands above.
    explicit ProgressWindow(QWidget* owner);
    Q_DISABLE_COPY_MOVE(ProgressWindow)

    // What the window waits for, in its first line. Listing: the items of the list so far, as a
    // rebuild of the list pane makes them. Opening: a folder being opened (the folder tree's, or
    // one the program asks about an item of). Details: the sizes and dates of the list's items
    // read so far, of all.
    void SetCount(std::size_t items);
    void SetOpening();
    void SetDetailsCount(std::size_t read, std::size_t of);
    // folder: a path as the file system holds it (bytes, shown the way Qt shows file names).
    void SetFolder(const QByteArray& folder);

    [[nodiscard]] QLabel* CountLabel() const noexcept { return count_; }
    [[nodiscard]] QLabel* FolderLabel() const noexcept { return folder_; }
    [[nodiscard]] QPushButton* StopButton() const noexcept { return stop_; }

    // text shortened in its middle to fit width pixels in font, cut only between whole
    // characters as the reader sees them (a letter with its accents, an emoji sequence, a flag).
    [[nodiscard]] static QString Elided(const QString& text, const QFont& font, int width);

signals:
    void stopRequested();

public slots:
    // Escape, and the close box (QDialog turns a close into a rejection): a request to stop. The
    // window stays until the rebuild has ended.
    void reject() override;

private:
    QLabel* count_;
    QLabel* folder_;
    QPushButton* stop_;
    QString shownFolder_; // the whole text the folder label shows elided
};

} // namespace ravelmark
