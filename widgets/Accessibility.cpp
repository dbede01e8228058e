#include "Accessibility.h"

#include "Image.h"
#include "Splitter.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace ravelmark {

void Describe(QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

namespace {

// A picture is announced as a link, and a screen reader's "press" opens its page as a click does.
class AccessibleImage final : public QAccessibleWidget {
public:
    explicit AccessibleImage(TImage* image) : QAccessibleWidget(image, QAccessible::Link) {}

    [[nodiscard]] QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << pressAction();
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction())
            Q_EMIT static_cast<TImage*>(widget())->clicked();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface* ProgramControlInterface(const QString&, QObject* object) {
    // Asked for every class up an object's inheritance; the exact classes are enough.
    if (auto* image = qobject_cast<TImage*>(object))
        return new AccessibleImage(image);
    if (auto* splitter = qobject_cast<TSplitter*>(object))
        return new QAccessibleWidget(splitter, QAccessible::Grip);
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
