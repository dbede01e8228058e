#pragma once

// The tooltip a view shows for a point, as a hover asks for it.

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <string>

namespace ravelmark::testing {

// The plain text of the tooltip shown after hovering at `at` in the view's viewport, or "" when
// none shows.
inline std::string TooltipAt(const QAbstractScrollArea& view, QPoint at) {
    QToolTip::hideText();
    QTest::qWait(400); // a tooltip on its way out goes
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view.viewport(), &help);
    if (!QToolTip::isVisible())
        return {};
    QTextDocument text;
    text.setHtml(QToolTip::text());
    return text.toPlainText().toStdString();
}

} // namespace ravelmark::testing
