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
