/*
 * Turns a moment into date, hour and minute wheel positions on a zone's clock, and turns the
 * chosen positions back into an instant. The state object converts once when built and again in
 * result(); in between, its setters only clamp and store wheel positions and announce real
 * changes. The sheet singleton creates that state, hands it to the QML view as "picker", waits for
 * the view to close and reads the result before disposing of the state. The QML entry wraps the
 * same path, converting its argument and the answer to and from script values.
 */
#include "features/composer/date_time_sheet.h"

#include "base/format.h"
#include "base/logging.h"
#include "base/view_urls.h"
#include "core/widgets/pages.h"
#include "core/widgets/qml_singleton.h"
#include "data/models.h"

#include <QDateTime>
#include <QJSValue>
#include <QLocale>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>

DateTimeSheetState::DateTimeSheetState(std::optional<Instant> initial, QString zone, Instant now, bool use24Hour,
                                       QObject *parent)
    : QObject(parent), _zone(std::move(zone)), _use24Hour(use24Hour) {
    // A missing initial time, or one not after now, becomes one hour from now. The minute is
    // floored to the step below, so opening at 14:23 shows 15:20.
    const Instant start = initial && *initial > now ? *initial : now.plusSeconds(3600);
    _firstDay = format::inZone(now, _zone).date();
    const format::ZonedTime wall = format::inZone(start, _zone);
    // A start beyond the wheels' range (a far-off initial time) is held at
    // their last value rather than shown as a day the wheels do not have.
    const qint64 days = _firstDay.daysTo(wall.date());
    // dayCount() is one past the last index, so a start on 1 January two years on is already out
    // of range and is held at 23:55 the day before.
    if (days >= dayCount()) {
        _dayIndex = dayCount() - 1;
        _hour = 23;
        _minute = 60 - minuteStep;
    } else {
        _dayIndex = int(std::max<qint64>(0, days));
        _hour = wall.hour();
        _minute = wall.minute() / minuteStep * minuteStep;
    }
}

bool DateTimeSheetState::systemUses24Hour() {
    const QString f = QLocale::system().timeFormat(QLocale::ShortFormat);
    // Qt marks a 12-hour clock with AP, ap or Ap: "h:mm AP" matches, "HH:mm" does not.
    return !f.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

QString DateTimeSheetState::subtitle() const { return QStringLiteral("Times in ") + format::shortZone(_zone); }

// The latest day itself is not counted: from 10 March 2025 to 1 January 2027 gives 662 days, and
// index 661 is 31 December 2026.
int DateTimeSheetState::dayCount() const { return int(_firstDay.daysTo(latest().date())); }

QString DateTimeSheetState::dayLabel(int index) const {
    if (index == 0)
        return QStringLiteral("Today");
    const QDate day = dayAt(index);
    const QLocale en(QLocale::English);
    return en.toString(day,
                       day.year() == _firstDay.year() ? QStringLiteral("ddd d MMM") : QStringLiteral("ddd d MMM yyyy"));
}

QString DateTimeSheetState::hourLabel(int hour) const {
    if (_use24Hour)
        return QString::number(hour).rightJustified(2, QLatin1Char('0'));
    // Hours 0 and 12 both give remainder 0 and read "12"; 13 reads "1". The label has no AM or PM,
    // which valueText() adds.
    const int h = hour % 12;
    return QString::number(h == 0 ? 12 : h);
}

QString DateTimeSheetState::minuteLabel(int minute) {
    return QString::number(minute).rightJustified(2, QLatin1Char('0'));
}

void DateTimeSheetState::setDayIndex(int index) {
    index = std::clamp(index, 0, dayCount() - 1);
    if (index == _dayIndex)
        return;
    _dayIndex = index;
    emit valueChanged();
}

void DateTimeSheetState::setHour(int hour) {
    hour = std::clamp(hour, 0, 23);
    if (hour == _hour)
        return;
    _hour = hour;
    emit valueChanged();
}

void DateTimeSheetState::setMinute(int minute) {
    // Floored before the comparison, so 57 while 55 is set changes nothing and emits no signal.
    minute = std::clamp(minute, 0, 59) / minuteStep * minuteStep;
    if (minute == _minute)
        return;
    _minute = minute;
    emit valueChanged();
}

QString DateTimeSheetState::valueText() const {
    const QString time = _use24Hour ? hourLabel(_hour) + QLatin1Char(':') + minuteLabel(_minute)
                                    : hourLabel(_hour) + QLatin1Char(':') + minuteLabel(_minute) +
                                          (_hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
    return dayLabel(_dayIndex) + QStringLiteral(", ") + time;
}

Instant DateTimeSheetState::result() const {
    const QDate day = dayAt(_dayIndex);
    return format::fromZone(_zone, day.year(), day.month(), day.day(), _hour, _minute);
}

DateTimeSheet *DateTimeSheet::instance() {
    static auto *self = new DateTimeSheet();
    return self;
}

// QML gets the same object as C++ callers, so current() shows a sheet opened from either side.
DateTimeSheet *DateTimeSheet::create(QQmlEngine *, QJSEngine *) { return widgets::exposeToQml(instance()); }

QCoro::Task<std::optional<Instant>> DateTimeSheet::showDateTimeSheet(QQuickItem *context,
                                                                     std::optional<Instant> initial, QString zone) {
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        co_return std::nullopt;
    QQmlComponent *builder =
        Pages::instance()->loadView(context, QString::fromLatin1("Composer"),
                                    QString::fromLatin1("DateTimePickerSheet"), QString::fromLatin1("Date sheet"));
    if (!builder)
        co_return std::nullopt;
    // The state has no parent, so this coroutine must delete it. The QPointer guards against it
    // being destroyed while the sheet is open.
    QPointer<DateTimeSheetState> state =
        new DateTimeSheetState(initial, zone, Instant::now(), DateTimeSheetState::systemUses24Hour());
    _current = state;
    QVariantMap properties;
    properties.insert(QStringLiteral("picker"), QVariant::fromValue(static_cast<QObject *>(state.data())));
    const QVariant done = co_await Pages::instance()->openView(context, builder, sheetWidth, false, properties);
    std::optional<Instant> chosen;
    // The view closes with true on "Done"; anything else is a cancel.
    if (state && done.typeId() == QMetaType::Bool && done.toBool())
        chosen = state->result();
    // Cleared only if it is still this sheet's state, so a sheet opened meanwhile keeps its own.
    if (_current == state)
        _current = nullptr;
    // Later: the closing sheet's bindings still read it.
    if (state)
        state->deleteLater();
    co_return chosen;
}

QCoro::QmlTask DateTimeSheet::showDateTimeSheetQml(QQuickItem *context, const QVariant &initial, const QString &zone) {
    return _showValue(context, initial, zone);
}

QCoro::Task<QVariant> DateTimeSheet::_showValue(QQuickItem *context, QVariant initial, QString zone) {
    std::optional<Instant> start;
    // A value from script may arrive wrapped in a QJSValue; unwrapping it lets a Date be
    // recognised as a QDateTime below.
    QVariant v =
        initial.metaType() == QMetaType::fromType<QJSValue>() ? initial.value<QJSValue>().toVariant() : initial;
    if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid()) {
        start = Instant::fromDateTime(v.toDateTime());
    } else if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) {
        // Text that does not parse leaves the start empty, so the sheet opens at its default time
        // instead of failing.
        try {
            start = models::parseInstant(v.toString());
        } catch (const models::ModelError &) {}
    }
    const std::optional<Instant> chosen = co_await showDateTimeSheet(context, start, zone);
    if (!chosen)
        co_return QVariant();
    co_return QVariant(models::formatInstant(*chosen));
}
