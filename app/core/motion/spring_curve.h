#pragma once

#include <QtQml/qqmlregistration.h>
#include <QEasingCurve>
#include <QObject>

class QQmlEngine;
class QJSEngine;

// An easing curve shaped like a damped spring (mass 1) released at 0 and
// resting at 1, sampled over 1.6 × `response` seconds. It may pass slightly
// beyond 1 before settling; 0 and 1 map exactly onto themselves.
class SpringCurve {
public:
    constexpr SpringCurve(double dampingRatio, double response) : dampingRatio(dampingRatio), response(response) {}

    double dampingRatio;
    double response;

    double transform(double t) const;
    // A QEasingCurve with this shape, for QML animations.
    QEasingCurve toEasingCurve() const;

    static const SpringCurve standard;  // (0.86, 0.32)
    static const SpringCurve success;   // (0.68, 0.36), the success mark
};

// The easing curves of the kit, for QML: `easing: Curves.spring`.
class Curves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QEasingCurve spring READ spring CONSTANT)
    Q_PROPERTY(QEasingCurve successSpring READ successSpring CONSTANT)
    Q_PROPERTY(QEasingCurve easeOut READ easeOut CONSTANT)
    Q_PROPERTY(QEasingCurve easeIn READ easeIn CONSTANT)
    Q_PROPERTY(QEasingCurve easeOutCubic READ easeOutCubic CONSTANT)
    Q_PROPERTY(QEasingCurve easeOutExpo READ easeOutExpo CONSTANT)

public:
    static Curves *instance();
    static Curves *create(QQmlEngine *, QJSEngine *);

    static QEasingCurve spring() { return SpringCurve::standard.toEasingCurve(); }
    static QEasingCurve successSpring() { return SpringCurve::success.toEasingCurve(); }
    static QEasingCurve easeOut();
    static QEasingCurve easeIn();
    static QEasingCurve easeOutCubic() { return QEasingCurve(QEasingCurve::OutCubic); }
    static QEasingCurve easeOutExpo() { return QEasingCurve(QEasingCurve::OutExpo); }

    // The spring values, for views that drive a value by hand.
    Q_INVOKABLE double springAt(double t) const { return SpringCurve::standard.transform(t); }
    Q_INVOKABLE double successSpringAt(double t) const { return SpringCurve::success.transform(t); }

private:
    Curves() = default;
};
