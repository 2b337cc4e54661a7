#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <cstdint>
#include <functional>

// A point in time with microsecond precision, held as microseconds since the
// Unix epoch in UTC. QDateTime keeps only milliseconds, so it is used for
// display and zone arithmetic only.
class Instant {
public:
    constexpr Instant() = default;

    static constexpr Instant fromMicros(std::int64_t us) { return Instant(us); }
    static constexpr Instant fromMillis(std::int64_t ms) { return Instant(ms * 1000); }
    static Instant fromDateTime(const QDateTime &dt) { return fromMillis(dt.toMSecsSinceEpoch()); }

    // The current time, from the process clock (tests may replace it).
    static Instant now() { return clock() ? clock()() : fromMillis(QDateTime::currentMSecsSinceEpoch()); }
    static std::function<Instant()> &clock() {
        static std::function<Instant()> c;
        return c;
    }

    constexpr std::int64_t micros() const { return _us; }
    // Milliseconds since the epoch, floored (so instants before 1970 round down too).
    constexpr std::int64_t millis() const { return _us >= 0 ? _us / 1000 : -((-_us + 999) / 1000); }
    QDateTime toDateTime() const { return QDateTime::fromMSecsSinceEpoch(millis(), QTimeZone::utc()); }

    // Broken-down UTC calendar fields (proleptic Gregorian, weekday 1 = Monday).
    struct Fields {
        std::int64_t year;
        int month, day, hour, minute, second, microsecond, weekday;
    };

    // The instant of a UTC calendar time. Fields out of range carry over
    // (month 13 is January of the next year, day 0 the last day of the month
    // before, minute 60 the next hour), so callers can step by adding to them.
    static constexpr Instant fromUtc(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour = 0,
                                     std::int64_t minute = 0, std::int64_t second = 0, std::int64_t microsecond = 0) {
        year += floorDiv(month - 1, 12);
        month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
        const std::int64_t days = daysFromCivil(year, int(month)) + day - 1;
        return Instant((((days * 24 + hour) * 60 + minute) * 60 + second) * 1000000 + microsecond);
    }

    constexpr Fields utcFields() const {
        const std::int64_t us = floorMod(_us, 86400LL * 1000000);
        const std::int64_t days = floorDiv(_us, 86400LL * 1000000);
        // Days since 0000-03-01, so that leap days fall at the end of a cycle year.
        const std::int64_t z = days + 719468;
        const std::int64_t era = floorDiv(z, 146097);
        const std::int64_t doe = z - era * 146097;
        const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const std::int64_t mp = (5 * doy + 2) / 153;
        const int d = int(doy - (153 * mp + 2) / 5 + 1);
        const int m = int(mp < 10 ? mp + 3 : mp - 9);
        const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
        const std::int64_t secs = us / 1000000;
        return Fields{y,
                      m,
                      d,
                      int(secs / 3600),
                      int(secs / 60 % 60),
                      int(secs % 60),
                      int(us % 1000000),
                      int(floorMod(days + 3, 7) + 1)};
    }

    constexpr Instant plusMicros(std::int64_t us) const { return Instant(_us + us); }
    constexpr Instant plusMillis(std::int64_t ms) const { return Instant(_us + ms * 1000); }
    constexpr Instant plusSeconds(std::int64_t s) const { return Instant(_us + s * 1000000); }

    friend constexpr auto operator<=>(const Instant &, const Instant &) = default;

private:
    static constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
    }
    static constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }
    // Days from 1970-01-01 to the first of the month (month 1 to 12).
    static constexpr std::int64_t daysFromCivil(std::int64_t y, int m) {
        y -= m <= 2;
        const std::int64_t era = floorDiv(y, 400);
        const std::int64_t yoe = y - era * 400;
        const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
        const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    }

    constexpr explicit Instant(std::int64_t us) : _us(us) {}
    std::int64_t _us = 0;
};
