#include "FilterComboBox.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <exception>

namespace ravelmark {

TFilterComboBox::TFilterComboBox(QWidget* parent) : QComboBox(parent) {
    // A drop-down list: entries can only be picked, never typed; typing searches the list.
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // QComboBox reports every pick by the user (mouse, arrow keys, wheel, typed search) as
    // activated, and never a selection the program makes.
    connect(this, &QComboBox::activated, this, &TFilterComboBox::OnActivated);
    connect(this, &QComboBox::currentIndexChanged, this, &TFilterComboBox::SelectChosenEntry);
}

void TFilterComboBox::SelectChosenEntry() {
    // The drop-down's list keeps the chosen entry selected also while it is closed, so that a
    // screen reader finds the list's value among its entries; the list is not shown then.
    const QModelIndex chosen = model()->index(currentIndex(), modelColumn(), rootModelIndex());
    if (chosen.isValid())
        view()->selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect);
    else
        view()->selectionModel()->clearSelection();
}

void TFilterComboBox::SetFilter(const std::string& filter) {
    filter_ = filter;
    Rebuild();
    Notify();
}

void TFilterComboBox::Rebuild() {
    const QSignalBlocker blocker(this);
    entries_ = SplitFilterText(filter_);
    clear();
    for (const FilterEntry& entry : entries_)
        addItem(QString::fromStdString(entry.description));
    setCurrentIndex(entries_.empty() ? -1 : 0);
    SelectChosenEntry();
}

void TFilterComboBox::SetItemIndex(int index) {
    const QSignalBlocker blocker(this);
    setCurrentIndex(index >= 0 && index < Count() ? index : -1);
    SelectChosenEntry();
}

std::string TFilterComboBox::Description() const {
    const int index = currentIndex();
    return index >= 0 && index < Count() ? entries_[static_cast<std::size_t>(index)].description
                                         : std::string();
}

const std::string& TFilterComboBox::Mask() const {
    static const std::string none;
    const int index = currentIndex();
    return index >= 0 && index < Count() ? entries_[static_cast<std::size_t>(index)].mask : none;
}

void TFilterComboBox::Notify() {
    if (OnChange)
        OnChange();
}

void TFilterComboBox::RunGuarded(const std::function<void()>& action) {
    ravelmark::RunGuarded(guard_, action);
}

void TFilterComboBox::OnActivated(int) {
    // One notification for the click on the entry, one for the selection it makes. Both belong
    // to the one pick: when the first raises, the pick ends and the second is not delivered, so
    // the owner's counting of pairs sees exactly what came.
    RunGuarded([this] {
        Notify();
        Notify();
    });
}

void TFilterComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace) {
        event->accept();
        RunGuarded([this] { Notify(); });
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace ravelmark
