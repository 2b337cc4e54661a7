#pragma once

// Finding views in a scene: delegates have no QObject parent, so they are
// looked up through the visual tree.

#include <QList>
#include <QQuickItem>
#include <QString>

inline QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    if (!root)
        return found;
    if (root->objectName() == name)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        found += itemsNamed(child, name);
    return found;
}

// Those of them that are visible (an item is visible only while its parents are).
inline QList<QQuickItem *> visibleItemsNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> out;
    for (QQuickItem *item : itemsNamed(root, name))
        if (item->isVisible())
            out.append(item);
    return out;
}

// Whether an item shows: it and all its parents visible and not transparent.
inline bool shownItem(QQuickItem *item) {
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() == 0)
            return false;
    return true;
}

// The items of that name that show, in tree order.
inline QList<QQuickItem *> shownNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> out;
    for (QQuickItem *item : itemsNamed(root, name))
        if (shownItem(item))
            out.append(item);
    return out;
}

// The calendar's cell of a day on the page its pager shows (the neighbour
// pages lie beside it).
inline QQuickItem *dayCellOnPage(QQuickItem *root, QQuickItem *pager, int dayKey) {
    if (!pager)
        return nullptr;
    for (QQuickItem *item : itemsNamed(root, QStringLiteral("dayCell"))) {
        if (item->property("dayKey").toInt() != dayKey || !shownItem(item))
            continue;
        const QPointF at = item->mapToItem(pager, QPointF(1, 1));
        if (at.x() >= 0 && at.x() < pager->width())
            return item;
    }
    return nullptr;
}
