/*
 * Computes spring-shaped easing from a closed formula and hands it to QML, either as a
 * QEasingCurve or as single values. Curves is the QML entry point; its spring properties go
 * through toEasingCurve, which ends up back in transform.
 */
#include "core/motion/spring_curve.h"

#include <QJSEngine>
#include <QPointF>
#include <cmath>
#include <numbers>

const SpringCurve SpringCurve::standard{0.86, 0.32};
const SpringCurve SpringCurve::success{0.68, 0.36};

double SpringCurve::transform(double t) const {
    if (t <= 0)
        return 0;
    // The formula only comes close to 1 at the end, so the exact end value is returned here. For
    // `success` it would leave a residue of about 0.001.
    if (t >= 1)
        return 1;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingRatio;
    // The response cancels out in omega * s, which is 2π × 1.6 × t, so the shape depends on the
    // damping ratio alone.
    const double s = t * response * 1.6;
    if (zeta >= 1) {
        // Critically damped or slower: no oscillation.
        return 1 - std::exp(-omega * s) * (1 + omega * s);
    }
    // The ratio is below 1 here, so the root is above zero and the division by omegaD below is
    // defined.
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * s) * (std::cos(omegaD * s) + (zeta * omega / omegaD) * std::sin(omegaD * s));
}

namespace {
// QEasingCurve takes a plain function pointer, one per curve.
qreal standardFn(qreal t) { return SpringCurve::standard.transform(t); }
qreal successFn(qreal t) { return SpringCurve::success.transform(t); }

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}
}  // namespace

// A plain function pointer cannot carry the two spring values, so they are matched exactly against
// the named springs. A new spring needs its own function and branch.
QEasingCurve SpringCurve::toEasingCurve() const {
    QEasingCurve c;
    if (dampingRatio == standard.dampingRatio && response == standard.response)
        c.setCustomType(standardFn);
    else if (dampingRatio == success.dampingRatio && response == success.response)
        c.setCustomType(successFn);
    else
        c.setType(QEasingCurve::OutBack);  // only the two named springs are used
    return c;
}

Curves *Curves::instance() {
    static auto *self = new Curves();
    return self;
}

Curves *Curves::create(QQmlEngine *, QJSEngine *) {
    auto *self = instance();
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

QEasingCurve Curves::easeOut() { return bezier(0.0, 0.0, 0.58, 1.0); }
QEasingCurve Curves::easeIn() { return bezier(0.42, 0.0, 1.0, 1.0); }
