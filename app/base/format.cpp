#include "base/format.h"

#include <QHash>
#include <QLocale>
#include <QTimeZone>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace format {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;

std::int64_t floorSeconds(std::int64_t micros) {
    return micros / kMicrosPerSecond - (micros % kMicrosPerSecond < 0 ? 1 : 0);
}

// Zone lookups are frequent (every row of a list formats its times), so the
// answers are kept per thread.
std::optional<QTimeZone> lookupZone(const QString &zone) {
    if (zone.isEmpty())
        return std::nullopt;
    thread_local QHash<QString, std::optional<QTimeZone>> cache;
    auto it = cache.constFind(zone);
    if (it != cache.constEnd())
        return *it;
    QTimeZone tz(zone.toUtf8());
    std::optional<QTimeZone> result = tz.isValid() ? std::optional<QTimeZone>(tz) : std::nullopt;
    if (cache.size() > 512)
        cache.clear();
    cache.insert(zone, result);
    return result;
}

// Offset from UTC in seconds at a UTC second, in the zone or in device local time.
int offsetAt(const std::optional<QTimeZone> &tz, std::int64_t utcSeconds) {
    if (tz) {
        const int offset = tz->offsetFromUtc(QDateTime::fromSecsSinceEpoch(utcSeconds, QTimeZone::utc()));
        return offset;
    }
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).offsetFromUtc();
}

}  // namespace

bool isKnownZone(const QString &zone) { return lookupZone(zone).has_value(); }

ZonedTime inZone(Instant at, const QString &zone) {
    if (const auto tz = lookupZone(zone)) {
        QDateTime dt = QDateTime::fromMSecsSinceEpoch(at.millis(), *tz);
        if (dt.isValid())
            return ZonedTime{at, dt};
    }
    return ZonedTime{at, QDateTime::fromMSecsSinceEpoch(at.millis(), Qt::LocalTime)};
}

Instant fromZone(const QString &zone, int year, int month, int day, int hour, int minute, int second, int microsecond) {
    const auto tz = lookupZone(zone);
    // The wall-clock time read as if it were UTC; the zone's offset is then
    // found by trying the offsets in force a day before and a day after.
    const std::int64_t wall = Instant::fromUtc(year, month, day, hour, minute, second, microsecond).micros();
    const std::int64_t wallSeconds = floorSeconds(wall);
    const int before = offsetAt(tz, wallSeconds - 86400);
    const int after = offsetAt(tz, wallSeconds + 86400);
    const std::int64_t withBefore = wall - std::int64_t(before) * kMicrosPerSecond;
    const std::int64_t withAfter = wall - std::int64_t(after) * kMicrosPerSecond;
    const bool beforeFits = offsetAt(tz, floorSeconds(withBefore)) == before;
    const bool afterFits = offsetAt(tz, floorSeconds(withAfter)) == after;
    if (beforeFits && afterFits)
        return Instant::fromMicros(std::min(withBefore, withAfter));
    if (afterFits)
        return Instant::fromMicros(withAfter);
    // Fits with the earlier offset, or lies in a gap: the earlier offset
    // moves a skipped time forward past the change.
    return Instant::fromMicros(withBefore);
}

QString formatTime(Instant at, const QString &zone) {
    return QLocale(QLocale::English).toString(inZone(at, zone).dateTime, QStringLiteral("HH:mm"));
}

QString formatDay(Instant at, const QString &zone, Instant now) {
    const ZonedTime when = inZone(at, zone);
    const ZonedTime today = inZone(now, zone);
    const qint64 days = today.date().daysTo(when.date());
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Tomorrow");
    if (days == -1)
        return QStringLiteral("Yesterday");
    const QString text = QLocale(QLocale::English).toString(when.date(), QStringLiteral("ddd d MMM"));
    if (when.year() == today.year())
        return text;
    return text + QLatin1Char(' ') + QString::number(when.year());
}

QString formatWhen(Instant at, const QString &zone, Instant now) {
    return formatDay(at, zone, now) + QStringLiteral(", ") + formatTime(at, zone);
}

QString formatRelative(Instant at, Instant now) {
    const std::int64_t seconds = (now.micros() - at.micros()) / kMicrosPerSecond;
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds / 60 < 60)
        return QString::number(seconds / 60) + QStringLiteral(" min ago");
    if (seconds / 3600 < 24)
        return QString::number(seconds / 3600) + QStringLiteral(" h ago");
    return QString::number(seconds / 86400) + QStringLiteral(" d ago");
}

QString formatDuration(std::chrono::microseconds duration) {
    const std::int64_t totalMinutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
    const std::int64_t hours = std::chrono::duration_cast<std::chrono::hours>(duration).count();
    const std::int64_t minutes = ((totalMinutes % 60) + 60) % 60;
    if (hours == 0)
        return QString::number(minutes) + QStringLiteral(" min");
    if (minutes == 0)
        return QString::number(hours) + QStringLiteral(" h");
    return QString::number(hours) + QStringLiteral(" h ") + QString::number(minutes) + QStringLiteral(" min");
}

QString formatUsd(double amount) {
    if (std::isnan(amount))
        return QStringLiteral("$NaN");
    if (std::isinf(amount))
        return amount > 0 ? QStringLiteral("$Infinity") : QStringLiteral("$-Infinity");
    const int decimals = amount < 1 ? 3 : 2;
    // glibc prints the exact decimal expansion of a double when asked for
    // enough digits (1074 fraction digits at most), so the rounding below sees
    // the true value and a tie is a real tie.
    char buffer[1500];
    std::snprintf(buffer, sizeof buffer, "%.1100f", std::fabs(amount));
    std::string digits(buffer);
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1);
    // With exact digits, rounding the magnitude half away from zero is
    // rounding up exactly when the first dropped digit is 5 or more.
    const bool roundUp = fraction[decimals] >= '5';
    std::string kept = whole + fraction.substr(0, decimals);
    if (roundUp) {
        std::size_t i = kept.size();
        while (i > 0) {
            --i;
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                break;
            }
            if (i == 0)
                kept.insert(kept.begin(), '1');
        }
    }
    const std::string text = kept.substr(0, kept.size() - decimals) + "." + kept.substr(kept.size() - decimals);
    return QStringLiteral("$") + (std::signbit(amount) ? QStringLiteral("-") : QString()) +
           QString::fromStdString(text);
}

QString shortZone(const QString &zone) {
    QString last = zone.mid(zone.lastIndexOf(QLatin1Char('/')) + 1);
    return last.replace(QLatin1Char('_'), QLatin1Char(' '));
}

}  // namespace format
