#pragma once

// Drives the sheet that Pages.showAdaptiveSheet opened last: finds its items
// by object name and clicks them the way a user would.

#include "ui/visual_tree.h"

#include "core/widgets/pages.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

namespace sheets {

inline QQuickItem *findIn(QQuickItem *root, const QString &name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findIn(child, name))
            return found;
    return nullptr;
}

inline QList<QQuickItem *> allIn(QQuickItem *root, const QString &name) { return itemsNamed(root, name); }

// The content of the open sheet, once it is fully in place.
inline QQuickItem *openContent() {
    QObject *sheet = Pages::instance()->currentSheet();
    if (!sheet || !QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 3000))
        return nullptr;
    return qvariant_cast<QQuickItem *>(sheet->property("contentView"));
}

inline bool click(QQuickItem *item) {
    if (!item || !item->window() || !item->isVisible())
        return false;
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, at.toPoint());
    return true;
}

// One turn of the mouse wheel at `at` (window coordinates); negative `dy`
// scrolls down. Each turn is stamped later than the last, as real ones are.
inline void wheel(QWindow *window, QPointF at, int dy) {
    static ulong stamp = 0;
    stamp += 40;
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setTimestamp(stamp);
    QCoreApplication::sendEvent(window, &event);
}

// Types ASCII text into the window's focused item, one key at a time.
inline void type(QWindow *window, const QString &text) {
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

}  // namespace sheets
