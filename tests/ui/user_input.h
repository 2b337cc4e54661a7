#pragma once

// Input the way a user gives it that QTest has no call for: mouse-wheel
// notches and trackpad scrolls, sent to a window at a point.

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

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

// Turns a picker's wheel the ways a user does, one step after another:
// "notch-" / "notch+" (a mouse-wheel notch towards or away from the user),
// "pad-" / "pad+" (a quarter notch of trackpad scrolling), "clickN" (a click
// N rows below the middle row, above when negative) and the names of the
// keys Up, Down, PageUp, PageDown, Home and End. `rows` is how many rows
// the wheel shows.
inline void turn(QQuickWindow *window, const QQuickItem *wheelItem, const QString &steps, int rows = 5) {
    const QPointF middle = middleOf(wheelItem);
    const double row = wheelItem->height() / rows;
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const int sign = step.endsWith(QLatin1Char('-')) ? -1 : 1;
        if (step.startsWith(QLatin1String("notch")))
            wheel(window, middle, sign * 120);
        else if (step.startsWith(QLatin1String("pad")))
            wheel(window, middle, sign * 30, sign * int(std::lround(row / 4)));
        else if (step.startsWith(QLatin1String("click")))
            QTest::mouseClick(window, Qt::LeftButton, {}, (middle + QPointF(0, step.mid(5).toInt() * row)).toPoint());
        else
            QTest::keyClick(window, step == QLatin1String("Down")       ? Qt::Key_Down
                                    : step == QLatin1String("Up")       ? Qt::Key_Up
                                    : step == QLatin1String("PageDown") ? Qt::Key_PageDown
                                    : step == QLatin1String("PageUp")   ? Qt::Key_PageUp
                                    : step == QLatin1String("End")      ? Qt::Key_End
                                                                        : Qt::Key_Home);
    }
}

}  // namespace input
