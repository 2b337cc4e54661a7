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

    constexpr Instant plusMicros(std::int64_t us) const { return Instant(_us + us); }
    constexpr Instant plusMillis(std::int64_t ms) const { return Instant(_us + ms * 1000); }
    constexpr Instant plusSeconds(std::int64_t s) const { return Instant(_us + s * 1000000); }

    friend constexpr auto operator<=>(const Instant &, const Instant &) = default;

private:
    constexpr explicit Instant(std::int64_t us) : _us(us) {}
    std::int64_t _us = 0;
};
