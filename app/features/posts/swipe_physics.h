#pragma once

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The sideways offset of a row with swipe buttons: resisted drags, a
// release that opens to a side or closes, and a spring that settles it.
// `x` is 0 closed, positive with the leading buttons showing, negative
// with the trailing ones.
class SwipePhysics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double x READ x NOTIFY xChanged)
    Q_PROPERTY(int leadingCount READ leadingCount WRITE setLeadingCount NOTIFY geometryChanged)
    Q_PROPERTY(int trailingCount READ trailingCount WRITE setTrailingCount NOTIFY geometryChanged)
    Q_PROPERTY(double leadW READ leadW NOTIFY geometryChanged)
    Q_PROPERTY(double trailW READ trailW NOTIFY geometryChanged)
    // Releases and closes land at once, without the spring.
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(bool settling READ settling NOTIFY settlingChanged)

public:
    static constexpr double buttonWidth = 76;
    static constexpr double overshootResistance = 0.35;
    static constexpr double emptySideResistance = 0.2;
    static constexpr double flingVelocity = 600;
    static constexpr double mass = 1;
    static constexpr double stiffness = 420;
    // Damping ratio 0.9: 0.9 × 2 × √420.
    static constexpr double damping = 36.889022757454555;
    // The spring has come to rest within these.
    static constexpr double restDistance = 0.01;
    static constexpr double restVelocity = 0.5;

    explicit SwipePhysics(QObject *parent = nullptr);

    double x() const { return _x; }
    int leadingCount() const { return _leading; }
    void setLeadingCount(int count);
    int trailingCount() const { return _trailing; }
    void setTrailingCount(int count);
    double leadW() const { return _leading * buttonWidth; }
    double trailW() const { return _trailing * buttonWidth; }
    bool reducedMotion() const { return _reduced; }
    void setReducedMotion(bool reduced);
    bool settling() const { return _settling; }
    double target() const { return _target; }

    // One drag update with the movement since the previous one; stops a settle.
    Q_INVOKABLE void drag(double dx);
    // The end of a drag with the release velocity (pixels per second, positive
    // to the right); answers the offset it settles to.
    Q_INVOKABLE double release(double velocity);
    Q_INVOKABLE void settle(double target, double velocity = 0);
    Q_INVOKABLE void close() { settle(0, 0); }

    // Where the release would settle, for an offset and a velocity.
    double releaseTarget(double x, double velocity) const;

    // Moves the spring on by `seconds` (the frame timer calls it; tests too).
    void advance(double seconds);
    // The spring's offset `t` seconds after it started.
    double springAt(double t) const;
    double springVelocityAt(double t) const;

signals:
    void xChanged();
    void geometryChanged();
    void reducedMotionChanged();
    void settlingChanged();

private:
    void _setX(double x);
    void _stop();
    void _tick();

    double _x = 0;
    int _leading = 0;
    int _trailing = 0;
    bool _reduced = false;
    bool _settling = false;
    // The running spring: start offset and velocity, target, time so far.
    double _from = 0;
    double _velocity = 0;
    double _target = 0;
    double _elapsed = 0;
    QTimer _frames;
    QElapsedTimer _clock;
};
