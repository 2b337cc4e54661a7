#pragma once

// Input the way a user gives it that QTest has no call for: mouse-wheel
// notches and trackpad scrolls, sent to a window at a point.

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

namespace input {

// `angle` in eighths of a degree (120 is one notch, negative is towards
// the user); a trackpad also gives `pixels`.
inline void wheel(QQuickWindow *window, QPointF at, int angle, int pixels = 0) {
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(0, pixels), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      pixels != 0 ? Qt::ScrollUpdate : Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(window, &event);
}

// The middle of an item, in its window.
inline QPointF middleOf(const QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// Types `text` one key at a time into whatever has the focus.
inline void type(QQuickWindow *window, const QString &text) {
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

}  // namespace input
