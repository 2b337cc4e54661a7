#pragma once

#include "base/instant.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <chrono>

// Moving between instants and wall-clock times of IANA zones, and the short
// English texts the screens show for times, durations and amounts. A zone the
// database does not hold (or "") silently means device local time.
namespace format {

// An instant together with its wall-clock fields in one zone.
struct ZonedTime {
    Instant instant{};
    QDateTime dateTime;  // the same instant in the zone (or device local time), milliseconds

    QDate date() const { return dateTime.date(); }
    QTime time() const { return dateTime.time(); }
    int year() const { return dateTime.date().year(); }
    int month() const { return dateTime.date().month(); }
    int day() const { return dateTime.date().day(); }
    int hour() const { return dateTime.time().hour(); }
    int minute() const { return dateTime.time().minute(); }
    int second() const { return dateTime.time().second(); }
    int weekday() const { return dateTime.date().dayOfWeek(); }     // 1 = Monday ... 7 = Sunday
    int offsetFromUtc() const { return dateTime.offsetFromUtc(); }  // seconds
};

// Whether the time-zone database holds the zone ("" never is one).
bool isKnownZone(const QString &zone);

ZonedTime inZone(Instant at, const QString &zone);

// The instant of a wall-clock time in the zone. Fields out of range carry
// over (day 32 is in the next month, hour 24 the next day), so callers can
// step by calendar days. A time skipped by a daylight-saving change reads
// with the offset before the change (02:30 on a spring-forward night is 03:30
// after it); a repeated time gives its first occurrence.
Instant fromZone(const QString &zone, int year, int month, int day, int hour, int minute, int second = 0,
                 int microsecond = 0);

QString formatTime(Instant at, const QString &zone);                                // "09:05"
QString formatDay(Instant at, const QString &zone, Instant now = Instant::now());   // "Today", "Mon 3 Mar"
QString formatWhen(Instant at, const QString &zone, Instant now = Instant::now());  // "Tomorrow, 09:05"
QString formatRelative(Instant at, Instant now = Instant::now());                   // "5 min ago"
QString formatDuration(std::chrono::microseconds duration);                         // "1 h 30 min"
QString formatUsd(double amount);                                                   // "$0.420", "$12.50"
QString shortZone(const QString &zone);                                             // "New York"

}  // namespace format
