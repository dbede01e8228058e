#pragma once

// A view's context menu as a right click or the keyboard opens it, for tests that choose its
// entries.

#include "ShellTreeView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace ravelmark::testing {

// Runs `open`, which opens the view's context menu, and hands the open menu to `use`, which may
// choose an entry; a menu left open is closed.
inline void WithMenuOpenedBy(TShellTreeView& view, const std::function<void()>& open,
                             const std::function<void(QMenu&)>& use) {
    bool opened = false;
    QTimer::singleShot(0, &view, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        opened = true;
        use(*menu);
        if (menu->isVisible())
            menu->close();
    });
    open();
    EXPECT_TRUE(opened) << "no context menu";
}

// Opens the view's context menu over `index` as a right click does.
inline void WithContextMenu(TShellTreeView& view, const QModelIndex& index,
                            const std::function<void(QMenu&)>& use) {
    WithMenuOpenedBy(
        view,
        [&] {
            const QPoint at = view.visualRect(index).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
            QApplication::sendEvent(view.viewport(), &event);
        },
        use);
}

// Opens the view's context menu with a key press (the Menu key, Shift+F10), as the platform
// hands the key to the view.
inline void WithKeyboardContextMenu(TShellTreeView& view, Qt::Key key,
                                    Qt::KeyboardModifiers modifiers,
                                    const std::function<void(QMenu&)>& use) {
    WithMenuOpenedBy(
        view, [&] { QTest::keyClick(&view, key, modifiers); }, use);
}

// The texts of the menu's entries, a separator as an empty text.
inline QStringList MenuTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << action->text();
    return texts;
}

inline QAction* MenuEntry(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

} // namespace ravelmark::testing
