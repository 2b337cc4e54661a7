/*
 * Works out what small marks display: initials, colours, dot and line sizes, labels, media
 * addresses and the current time. The functions keep no state between calls; hairline also reads
 * the current theme. For a picture, mediaKey first picks the key from a record's map and mediaUrl
 * then turns it into an address, with an empty string meaning no picture at both steps.
 */
#include "core/widgets/marks.h"

#include <QJSEngine>
#include <QUrl>
#include <algorithm>

#include "base/format.h"
#include "base/instant.h"
#include "core/theme/theme.h"
#include "data/models.h"

namespace {

// The snake-case value counts only when the camel-case key is absent; a camel-case key holding
// null gives an empty string.
QString field(const QVariantMap &map, const char *camel, const char *snake) {
    const QVariant v = map.value(QLatin1String(camel), map.value(QLatin1String(snake)));
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

Marks *Marks::instance() {
    static auto *self = new Marks();
    return self;
}

Marks *Marks::create(QQmlEngine *, QJSEngine *) {
    auto *self = instance();
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

QString Marks::initials(const QString &name) {
    Client c;
    c.name = name;
    return c.initials();
}

QColor Marks::clientColor(const QString &hex) {
    try {
        return models::parseHex(hex);
    } catch (const models::ModelError &) {
        return QColor(Qt::transparent);
    }
}

double Marks::hairline(double devicePixelRatio) {
    // A zero or negative ratio counts as 1, which also keeps the division below valid.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // With a thickness of 0.5, ratio 1 rounds to one pixel and gives 1.0; ratio 2 also gives one
    // pixel, so 0.5; ratio 3 rounds 1.5 up to two pixels, about 0.67.
    const double pixels = std::round(TamberThemeX::instance()->theme().dividerThickness * ratio);
    return std::max(1.0, pixels) / ratio;
}

// Size 20 gives 6, raised to 7; 30 gives 9; 50 gives 15, cut to 12.
double Marks::clientDotSize(double avatarSize) { return std::clamp(avatarSize * 0.3, 7.0, 12.0); }

QString Marks::handleInitial(const QString &handle) {
    if (handle.isEmpty())
        return QStringLiteral("?");
    // One user-perceived character, so a surrogate pair stays whole.
    const int len = handle.at(0).isHighSurrogate() && handle.size() > 1 ? 2 : 1;
    return handle.left(len).toUpper();
}

QString Marks::platformLabel(const QString &platform) {
    if (platform == QLatin1String("instagram"))
        return QStringLiteral("Instagram");
    if (platform == QLatin1String("x"))
        return QStringLiteral("X");
    return platform;
}

QString Marks::mediaKey(const QVariantMap &brief, bool full) {
    const QString storage = field(brief, "storageKey", "storage_key");
    if (full)
        return storage;
    const QString thumb = field(brief, "thumbKey", "thumb_key");
    if (!thumb.isEmpty())
        return thumb;
    // Other kinds without a thumbnail get no key, since their stored file is not an image to draw.
    if (field(brief, "kind", "kind") == QLatin1String("image"))
        return storage;
    return {};
}

QString Marks::mediaUrl(const QString &baseUrl, const QString &key) {
    if (key.isEmpty() || baseUrl.isEmpty())
        return {};
    // A dot segment would step out of "/media/"; such a key has no picture.
    for (const QString &segment : key.split(QLatin1Char('/')))
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return {};
    QString base = baseUrl;
    // Trailing slashes go so that the join below has exactly one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Keys are path segments; encode everything else so a key cannot change the address.
    return base + QStringLiteral("/media/") + QString::fromLatin1(QUrl::toPercentEncoding(key, "/"));
}

QString Marks::nowText(const QString &zone) {
    return format::inZone(Instant::now(), zone).dateTime.toString(QStringLiteral("HH:mm"));
}
