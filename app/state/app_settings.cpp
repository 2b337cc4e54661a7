/*
 * Converts theme modes to and from their stored names, copies settings with chosen fields
 * replaced, and brings a typed server address into one form. The address is trimmed, given a
 * scheme if it has none, and then parsed, because the host decides whether http may stay.
 */
#include "state/app_settings.h"

#include <QRegularExpression>
#include <QUrl>

QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

std::optional<ThemeMode> themeModeFromName(const QString &name) {
    // A new mode must join this list too, or its stored name gives nullopt.
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark, ThemeMode::system})
        if (themeModeName(mode) == name)
            return mode;
    return std::nullopt;
}

AppSettings AppSettings::copyWith(std::optional<QString> newServerUrl, std::optional<ThemeMode> newThemeMode) const {
    return AppSettings{newServerUrl ? std::move(*newServerUrl) : serverUrl, newThemeMode ? *newThemeMode : themeMode};
}

namespace providers {

namespace {

// Trailing white space and "/" in any mix, so that a text of spaces and "/"
// only ends up empty.
QString trimmedWithoutTrailingSlashes(const QString &text) {
    QString out = text.trimmed();
    qsizetype end = out.size();
    // "host/ /" shrinks from 7 characters to 4, leaving "host".
    while (end > 0 && (out.at(end - 1) == u'/' || out.at(end - 1).isSpace()))
        --end;
    out.truncate(end);
    return out;
}

QString withoutTrailingSlashes(QString text) {
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

bool isLocalHost(const QString &host) {
    static const QRegularExpression privateIpv4(
        QStringLiteral(R"(^(127\.|10\.|192\.168\.|172\.(1[6-9]|2\d|3[01])\.))"));
    return host == u"localhost" || host.endsWith(u".local") || host.endsWith(u".localhost") ||
           privateIpv4.match(host).hasMatch();
}

}  // namespace

QString normalizeServerUrl(const QString &text) {
    QString url = trimmedWithoutTrailingSlashes(text);
    if (url.isEmpty())
        return url;
    // Needed before parsing: QUrl would read "localhost:8080" as scheme "localhost".
    if (!url.contains(u"://"))
        url.prepend(u"https://");

    QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return url;
    // QUrl gives scheme and host in lower case.
    if (parsed.scheme() == u"http" && !isLocalHost(parsed.host())) {
        parsed.setScheme(QStringLiteral("https"));
        return withoutTrailingSlashes(parsed.toString(QUrl::FullyEncoded));
    }
    // Returned unparsed, so the host keeps its typed case.
    return url;
}

}  // namespace providers
