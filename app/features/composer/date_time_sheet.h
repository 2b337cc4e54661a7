#pragma once

#include "base/instant.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

// The date-and-time sheet's value: a wall-clock time in the zone, moved by
// the date, hour and minute wheels (minutes in steps of 5), between 00:00 of
// the zone's present day and 00:00 on 1 January two years on. Converted to
// and from instants only at the ends, so the wheels always show the zone's
// clock whatever the device's own zone is.
class DateTimeSheetState : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT
    QML_UNCREATABLE("Made by DateTimeSheet.showDateTimeSheet")

    Q_PROPERTY(QString zone READ zone CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool use24Hour READ use24Hour CONSTANT)
    Q_PROPERTY(int dayCount READ dayCount CONSTANT)
    Q_PROPERTY(int dayIndex READ dayIndex WRITE setDayIndex NOTIFY valueChanged)
    Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY valueChanged)
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY valueChanged)
    Q_PROPERTY(QString valueText READ valueText NOTIFY valueChanged)

public:
    static constexpr int minuteStep = 5;

    // `now` is the present instant; `use24Hour` the system's clock setting.
    DateTimeSheetState(std::optional<Instant> initial, QString zone, Instant now, bool use24Hour,
                       QObject *parent = nullptr);

    // The system's choice, read from its time format.
    static bool systemUses24Hour();

    QString zone() const { return _zone; }
    QString subtitle() const;
    bool use24Hour() const { return _use24Hour; }

    // The wheels' limits and value as wall-clock times; they are held as UTC
    // date-times only because UTC has no gaps, not because they are in UTC.
    QDateTime earliest() const { return QDateTime(_firstDay, QTime(0, 0), Qt::UTC); }
    QDateTime latest() const { return QDateTime(QDate(_firstDay.year() + 2, 1, 1), QTime(0, 0), Qt::UTC); }
    QDateTime value() const { return QDateTime(_firstDay.addDays(_dayIndex), QTime(_hour, _minute), Qt::UTC); }

    // Days on the date wheel, from the zone's present day to the last day
    // before the latest value.
    int dayCount() const;
    QDate dayAt(int index) const { return _firstDay.addDays(index); }
    Q_INVOKABLE QString dayLabel(int index) const;
    // The hour wheel's text of an hour 0-23 ("14" or "2"), and its half of the day.
    Q_INVOKABLE QString hourLabel(int hour) const;
    Q_INVOKABLE static QString minuteLabel(int minute);

    int dayIndex() const { return _dayIndex; }
    int hour() const { return _hour; }
    int minute() const { return _minute; }
    void setDayIndex(int index);
    void setHour(int hour);
    // Floored to the step.
    void setMinute(int minute);
    QString valueText() const;

    // The instant that "Done" gives: the wall clock read in the zone. A time
    // skipped by a daylight-saving change is still a real instant.
    Instant result() const;

signals:
    void valueChanged();

private:
    QString _zone;
    bool _use24Hour;
    QDate _firstDay;
    int _dayIndex = 0;
    int _hour = 0;
    int _minute = 0;
};

// `date_time_sheet.showDateTimeSheet`: asks for the moment a post goes out.
class DateTimeSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double sheetWidth = 420;

    static DateTimeSheet *instance();
    static DateTimeSheet *create(QQmlEngine *, QJSEngine *);

    // Opens the sheet over `context`'s window; the chosen instant (UTC) on
    // "Done", none when it was cancelled or closed any other way.
    QCoro::Task<std::optional<Instant>> showDateTimeSheet(QQuickItem *context, std::optional<Instant> initial,
                                                          QString zone);
    // For QML: `initial` an ISO-8601 text, a Date or null; completes with the
    // instant as ISO-8601 text, or undefined.
    Q_INVOKABLE QCoro::QmlTask showDateTimeSheetQml(QQuickItem *context, const QVariant &initial, const QString &zone);

    // The sheet's state while it is open (tests look at it).
    DateTimeSheetState *current() const { return _current; }

private:
    DateTimeSheet() = default;
    QCoro::Task<QVariant> _showValue(QQuickItem *context, QVariant initial, QString zone);
    QPointer<DateTimeSheetState> _current;
};
