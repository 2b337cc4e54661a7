/*
 * Keeps a row's sideways offset and moves it in two ways: drags add pointer movement, and a
 * release picks a resting offset for a spring to reach. The spring is computed in closed form from
 * its start offset, start velocity and elapsed time, so a late or uneven frame changes when the
 * path is sampled, not its shape. Both drag and settle stop a running spring before they move the
 * row.
 */
#include "features/posts/swipe_physics.h"

#include <cmath>

SwipePhysics::SwipePhysics(QObject *parent) : QObject(parent) {
    _frames.setInterval(16);
    _frames.setTimerType(Qt::PreciseTimer);
    connect(&_frames, &QTimer::timeout, this, &SwipePhysics::_tick);
}

void SwipePhysics::setLeadingCount(int count) {
    if (count == _leading)
        return;
    _leading = count;
    emit geometryChanged();
}

void SwipePhysics::setTrailingCount(int count) {
    if (count == _trailing)
        return;
    _trailing = count;
    emit geometryChanged();
}

void SwipePhysics::setReducedMotion(bool reduced) {
    if (reduced == _reduced)
        return;
    _reduced = reduced;
    emit reducedMotionChanged();
}

void SwipePhysics::drag(double dx) {
    const double lead = leadW();
    const double trail = trailW();
    double a = _x + dx;
    // With two leading buttons the open width is 152, so an offset of 150 moved by 12 reaches 162
    // and is stored as 152 + 10 × 0.35 = 155.5.
    if (a > lead)
        a = lead + (a - lead) * overshootResistance;
    if (a < -trail)
        a = -trail + (a + trail) * overshootResistance;
    // A side without buttons has width 0, so both factors apply: a pull of 10 from rest gives 10 ×
    // 0.35 × 0.2 = 0.7.
    if (_leading == 0 && a > 0)
        a *= emptySideResistance;
    if (_trailing == 0 && a < 0)
        a *= emptySideResistance;
    _stop();
    _setX(a);
}

double SwipePhysics::releaseTarget(double x, double v) const {
    double target = 0;
    // A fling counts only toward the side already showing: x = 20 with v = -900 gives 0 and does
    // not open the trailing side.
    if (x > leadW() * 0.5 || (v > flingVelocity && x > 0))
        target = leadW();
    if (x < -trailW() * 0.5 || (v < -flingVelocity && x < 0))
        target = -trailW();
    if ((_leading == 0 && target > 0) || (_trailing == 0 && target < 0))
        target = 0;
    return target;
}

double SwipePhysics::release(double velocity) {
    const double target = releaseTarget(_x, velocity);
    settle(target, velocity);
    return target;
}

void SwipePhysics::settle(double target, double velocity) {
    _stop();
    if (_reduced) {
        _setX(target);
        return;
    }
    _from = _x;
    _velocity = velocity;
    _target = target;
    _elapsed = 0;
    if (std::abs(_from - target) < restDistance && std::abs(velocity) < restVelocity) {
        _setX(target);
        return;
    }
    _settling = true;
    emit settlingChanged();
    _clock.start();
    _frames.start();
}

// The damped spring x'' = -(k/m)(x - target) - (c/m) x', underdamped at
// ratio 0.9, in closed form from the start offset and velocity.
double SwipePhysics::springAt(double t) const {
    const double w0 = std::sqrt(stiffness / mass);
    const double zeta = damping / (2 * std::sqrt(stiffness * mass));
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    const double a = _from - _target;
    // Chosen so that the slope at t = 0 equals the start velocity. The division needs a damping
    // ratio below 1; at exactly 1 wd would be 0.
    const double b = (_velocity + zeta * w0 * a) / wd;
    return _target + std::exp(-zeta * w0 * t) * (a * std::cos(wd * t) + b * std::sin(wd * t));
}

double SwipePhysics::springVelocityAt(double t) const {
    const double w0 = std::sqrt(stiffness / mass);
    const double zeta = damping / (2 * std::sqrt(stiffness * mass));
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    const double a = _from - _target;
    const double b = (_velocity + zeta * w0 * a) / wd;
    const double e = std::exp(-zeta * w0 * t);
    const double c = std::cos(wd * t);
    const double s = std::sin(wd * t);
    // Product rule applied to springAt, so both functions must change together.
    return e * ((-zeta * w0) * (a * c + b * s) + (-a * wd * s + b * wd * c));
}

void SwipePhysics::advance(double seconds) {
    if (!_settling)
        return;
    _elapsed += seconds;
    const double x = springAt(_elapsed);
    const double v = springVelocityAt(_elapsed);
    // Both tests are needed: an underdamped spring can cross the target while still moving, and
    // distance alone would end it there.
    if (std::abs(x - _target) < restDistance && std::abs(v) < restVelocity) {
        _stop();
        _setX(_target);
        return;
    }
    _setX(x);
}

void SwipePhysics::_tick() {
    const double seconds = _clock.restart() / 1000.0;
    advance(seconds);
}

void SwipePhysics::_stop() {
    _frames.stop();
    if (_settling) {
        _settling = false;
        emit settlingChanged();
    }
}

void SwipePhysics::_setX(double x) {
    if (x == _x)
        return;
    _x = x;
    emit xChanged();
}
