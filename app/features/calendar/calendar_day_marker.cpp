/*
 * Draws a day number centred on a round background and blends either colour into a new value.
 * Setters store their value first and touch the items only once these exist; until then the values
 * wait for prepareFace, which writes them without a fade. The items come from a declared child or
 * are made on completion, and _adopt sets both together, so a set _circle implies a set _number.
 * From then on colour changes go through _show, while a new number, weight or size ends in _place.
 */
#include "features/calendar/calendar_day_marker.h"

#include "core/motion/motion.h"
#include "core/motion/spring_curve.h"
#include "core/theme/theme.h"
#include "features/calendar/calendar_parts.h"

#include <QVariantAnimation>

using namespace calendar_parts;

namespace {

TamberTextStyle numberStyle(bool strong) {
    return TamberThemeX::instance()->theme().text.callout.withWeight(strong ? 600 : 400);
}

}  // namespace

CalendarDayMarker::CalendarDayMarker(QQuickItem *parent) : QQuickItem(parent) {
    _themeLink = connect(TamberThemeX::instance(), &TamberThemeX::themeChanged, this, &CalendarDayMarker::_restyle);
}

CalendarDayMarker::~CalendarDayMarker() { disconnect(_themeLink); }

void CalendarDayMarker::setDay(int day) {
    if (_day == day)
        return;
    _day = day;
    if (_number) {
        setText(_number, QString::number(_day));
        // The number's width can change, as from 9 to 10, so it is centred again.
        _place();
    }
    emit dayChanged();
}

void CalendarDayMarker::setStrong(bool strong) {
    if (_strong == strong)
        return;
    _strong = strong;
    _restyle();
    emit strongChanged();
}

void CalendarDayMarker::setFillColor(const QColor &color) {
    if (_fill == color)
        return;
    _fill = color;
    // Before there is a circle the colour is only stored, and prepareFace applies it directly.
    if (_circle)
        _show(_fillShade, color);
    emit fillColorChanged();
}

void CalendarDayMarker::setTextColor(const QColor &color) {
    if (_ink == color)
        return;
    _ink = color;
    if (_number)
        _show(_inkShade, color);
    emit textColorChanged();
}

void CalendarDayMarker::componentComplete() {
    QQuickItem::componentComplete();
    _make();
}

void CalendarDayMarker::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The size can change before the face exists, and _place uses both items unchecked.
    if (_circle && newGeometry.size() != oldGeometry.size())
        _place();
}

namespace {

// The face's first colours and number, set before it is completed: nothing
// fades in, and the number is laid out once.
void prepareFace(QQuickItem *circle, QSizeF size, const QColor &fill, const QColor &ink, bool strong, int day) {
    // The first child is the number. A circle without children is left alone here and refused by
    // _adopt, so the two checks must agree.
    const QList<QQuickItem *> parts = circle->childItems();
    if (parts.isEmpty())
        return;
    circle->setSize(size);
    circle->setProperty("radius", size.width() / 2);
    setColor(circle, fill);
    applyFont(parts[0], numberStyle(strong));
    setColor(parts[0], ink);
    setText(parts[0], QString::number(day));
}

}  // namespace

void CalendarDayMarker::takeDeclared() {
    // May be called early by the owner and again from _make; the second call must not prepare or
    // adopt the face again.
    if (_circle)
        return;
    for (QQuickItem *child : childItems()) {
        if (child->objectName() == QLatin1String("markerCircle")) {
            prepareFace(child, size(), _fill, _ink, _strong, _day);
            _adopt(child);
            return;
        }
    }
}

void CalendarDayMarker::_adopt(QQuickItem *circle) {
    if (circle->childItems().isEmpty())
        return;
    _circle = circle;
    _number = _circle->childItems().first();
    _fillShade.part = _circle;
    _inkShade.part = _number;
}

void CalendarDayMarker::_make() {
    takeDeclared();
    if (!_circle) {
        QQuickItem *circle = make(
            this, QStringLiteral("CalendarMarkerFace"),
            [](QQuickItem *face, void *data) {
                auto *marker = static_cast<CalendarDayMarker *>(data);
                prepareFace(face, marker->size(), marker->_fill, marker->_ink, marker->_strong, marker->_day);
            },
            this);
        // If no face could be made, the marker stays empty and its setters go on storing values.
        if (circle)
            _adopt(circle);
    }
    // prepareFace does not position the number, so it is centred here.
    if (_circle)
        _place();
}

void CalendarDayMarker::_restyle() {
    if (!_number)
        return;
    applyFont(_number, numberStyle(_strong));
    _place();
}

// Needs both items, so each caller checks for one of them first. Half the width as radius gives a
// circle when the marker is square: 28 wide gives 14.
void CalendarDayMarker::_place() {
    _circle->setSize(size());
    _circle->setProperty("radius", width() / 2);
    _number->setPosition(QPointF(centred(width(), _number->width()), centred(height(), _number->height())));
}

void CalendarDayMarker::_show(Shade &shade, const QColor &to) {
    const int duration = Motion::instance()->of(fadeMs);
    if (duration <= 0) {
        // A fade still running would overwrite the new colour on its next step.
        if (shade.fade)
            shade.fade->stop();
        setColor(shade.part, to);
        return;
    }
    // From where the colour is now, a fade that is running included.
    const QColor from = shade.part->property("color").value<QColor>();
    if (!shade.fade) {
        shade.fade = new QVariantAnimation(this);
        shade.fade->setEasingCurve(Curves::spring());
        QObject *part = shade.part;
        // The part is the context object, so the connection ends with it and the raw pointer is
        // not used afterwards.
        connect(shade.fade, &QVariantAnimation::valueChanged, part,
                [part](const QVariant &value) { setColor(part, value.value<QColor>()); });
        // Ends on the colour itself, not on its blend with the start.
        QVariantAnimation *fade = shade.fade;
        // The end value is read when the fade finishes, not captured, because the same animation
        // is reused for later colours.
        connect(fade, &QVariantAnimation::finished, part,
                [part, fade] { setColor(part, fade->endValue().value<QColor>()); });
    }
    // start() does nothing on a running animation, so a fade under way has to be stopped before it
    // can run from the new start.
    shade.fade->stop();
    shade.fade->setDuration(duration);
    shade.fade->setStartValue(from);
    shade.fade->setEndValue(to);
    shade.fade->start();
}
