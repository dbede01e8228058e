#pragma once

// The file-type list: a drop-down list of described masks built from a filter text
// ("description|mask|..."). Its change notification follows a fixed contract that the main
// window's handler relies on:
//   - a pick by the user, with the mouse or the keyboard: two notifications, one right after
//     the other (the list's click, then its selection);
//   - Backspace while the list has the focus: one, the selection stays;
//   - the program replaces the filter text: one, after the entries were rebuilt;
//   - the program selects an entry by index: none.
// A user's action is one event: when its first notification raises, the action ends there and
// its second notification never comes.

#include "FileFilter.h"
#include "GuardHook.h"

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

    // The change notification (OnChange). It may raise: a notification the program causes
    // (SetFilter) passes the error to the caller, one the user causes ends the user's action
    // in the guard.
    std::function<void()> OnChange;

    // Every user action that notifies runs through the guard (it reports errors).
    using Guard = GuardHook;
    void SetGuard(Guard guard) { guard_ = std::move(guard); }

    [[nodiscard]] const std::string& Filter() const noexcept { return filter_; }
    // Rebuilds the entries from the text, selects the first and notifies once.
    void SetFilter(const std::string& filter);

    [[nodiscard]] int ItemIndex() const { return currentIndex(); }
    // Selects by index without a notification.
    void SetItemIndex(int index);
    [[nodiscard]] int Count() const { return static_cast<int>(entries_.size()); }
    [[nodiscard]] std::string Description() const;
    [[nodiscard]] const std::string& Mask() const;
    [[nodiscard]] const std::vector<FilterEntry>& Entries() const noexcept { return entries_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Rebuild();
    void SelectChosenEntry();
    void Notify();
    void OnActivated(int index);
    void RunGuarded(const std::function<void()>& action);

    std::string filter_;
    std::vector<FilterEntry> entries_; // parallel to the list's rows
    Guard guard_;
};

} // namespace ravelmark
