#pragma once

// The file-type list: a drop-down list of described masks built from a filter text
// ("description|mask|..."). Its change notification follows a fixed contract that the main
// window's handler relies on:
//   - a pick by the user, with the mouse or the keyboard: two notifications, one right after
//     the other (the list's click, then its selection);
//   - Backspace while the list has the focus: one, the selection stays;
//   - the program replaces the filter text: one, after the entries were rebuilt;
//   - the program selects an entry by index: none.

#include "FileFilter.h"

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

namespace ravelmark {

class TFilterComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TFilterComboBox(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TFilterComboBox)

    // The change notification (OnChange). The owner routes it through its guard.
    std::function<void()> OnChange;

    [[nodiscard]] const std::string& Filter() const noexcept { return filter_; }
    // Rebuilds the entries from the text, selects the first and notifies once.
    void SetFilter(const std::string& filter);

    [[nodiscard]] int ItemIndex() const { return currentIndex(); }
    // Selects by index without a notification.
    void SetItemIndex(int index);
    [[nodiscard]] int Count() const { return static_cast<int>(entries_.size()); }
    [[nodiscard]] std::string Description() const;
    [[nodiscard]] std::string Mask() const;
    [[nodiscard]] const std::vector<FilterEntry>& Entries() const noexcept { return entries_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Rebuild();
    void Notify();
    void OnActivated(int index);

    std::string filter_;
    std::vector<FilterEntry> entries_; // parallel to the list's rows
};

} // namespace ravelmark
