#pragma once

// Drives the sheet that Pages.showAdaptiveSheet opened last: finds its items
// by object name and clicks them the way a user would.

#include "ui/visual_tree.h"

#include "core/widgets/pages.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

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

}  // namespace sheets
