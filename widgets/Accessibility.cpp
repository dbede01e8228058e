#include "Accessibility.h"

#include "Controls.h"
#include "FilterComboBox.h"
#include "Form.h"
#include "Image.h"
#include "Splitter.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>

namespace ravelmark {

void Describe(QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

namespace {

// An action that assistive technology asks for runs after the request has been answered: what
// it starts may be a modal dialog, whose event loop would keep the screen reader's call waiting
// until the dialog closes. A click of the mouse still runs at once.
template <typename Widget, typename Action> void AfterAnswering(Widget* widget, Action action) {
    QTimer::singleShot(0, widget, [control = QPointer<Widget>(widget), action] {
        if (control != nullptr)
            action(control.data());
    });
}

// A picture is announced as a link, and a screen reader's "press" opens its page as a click does.
class AccessibleImage final : public QAccessibleWidget {
public:
    explicit AccessibleImage(TImage* image) : QAccessibleWidget(image, QAccessible::Link) {}

    [[nodiscard]] QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << pressAction();
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction())
            AfterAnswering(static_cast<TImage*>(widget()),
                           [](TImage* image) { Q_EMIT image->clicked(); });
        else
            QAccessibleWidget::doAction(actionName);
    }
};

// A speed button: a button whose press comes back at once ("Save list" opens a modal dialog).
class AccessibleSpeedButton final : public QAccessibleWidget {
public:
    explicit AccessibleSpeedButton(TSpeedButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = static_cast<TSpeedButton*>(widget())->text().remove(QLatin1Char('&'));
        return text;
    }

    [[nodiscard]] QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << pressAction();
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction())
            AfterAnswering(static_cast<TSpeedButton*>(widget()),
                           [](TSpeedButton* button) { button->click(); });
        else
            QAccessibleWidget::doAction(actionName);
    }
};

// The filter list: a drop-down list with a name of its own. Qt's interface for a drop-down list
// on Linux gives its current entry as its name; here the entry is its value, and the list of
// entries (the drop-down's view) its one child, as there.
class AccessibleFilterList final : public QAccessibleWidget {
public:
    explicit AccessibleFilterList(TFilterComboBox* list)
        : QAccessibleWidget(list, QAccessible::ComboBox) {}

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return List()->currentText();
        return QAccessibleWidget::text(t);
    }

    [[nodiscard]] int childCount() const override { return 1; }
    [[nodiscard]] QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(List()->view()) : nullptr;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == List()->view() ? 0 : -1;
    }

    [[nodiscard]] QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
    }

    void doAction(const QString& actionName) override {
        if (actionName == showMenuAction() || actionName == pressAction())
            AfterAnswering(List(), [](TFilterComboBox* list) { list->showPopup(); });
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    [[nodiscard]] TFilterComboBox* List() const { return static_cast<TFilterComboBox*>(widget()); }
};

QAccessibleInterface* ProgramControlInterface(const QString&, QObject* object) {
    // Asked for every class up an object's inheritance; the exact classes are enough.
    if (auto* image = qobject_cast<TImage*>(object))
        return new AccessibleImage(image);
    if (auto* button = qobject_cast<TSpeedButton*>(object))
        return new AccessibleSpeedButton(button);
    if (auto* list = qobject_cast<TFilterComboBox*>(object))
        return new AccessibleFilterList(list);
    // The bar between the trees separates them; a strip groups controls, it is no window.
    if (auto* splitter = qobject_cast<TSplitter*>(object))
        return new QAccessibleWidget(splitter, QAccessible::Separator);
    if (auto* panel = qobject_cast<TPanel*>(object))
        return new QAccessibleWidget(panel, QAccessible::Pane);
    // A window of the program: the main window a frame, the windows it owns dialogs.
    if (auto* form = qobject_cast<TForm*>(object); form != nullptr && form->isWindow())
        return new QAccessibleWidget(form, form->parentWidget() == nullptr ? QAccessible::Window
                                                                           : QAccessible::Dialog);
    return nullptr;
}

} // namespace

void InstallAccessibleRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(&ProgramControlInterface);
        return true;
    }();
    (void)installed;
}

} // namespace ravelmark
