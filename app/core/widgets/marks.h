#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QJSEngine;

// The small rules behind the avatars, thumbnails and the now line, kept in
// C++ so they use the records' own logic and can be tested without a view.
// Records reach QML as plain maps with their JSON keys (snake_case) or the
// camel-case names of the record fields.
class Marks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Marks *instance();
    static Marks *create(QQmlEngine *, QJSEngine *);

    // `Client.initials` of a client with this name.
    Q_INVOKABLE static QString initials(const QString &name);
    // A client's colour text ("#RRGGBB") as a colour; transparent when it does not read.
    Q_INVOKABLE static QColor clientColor(const QString &hex);
    // The theme's divider thickness held to whole device pixels, at least one:
    // a thinner line falls between a normal-density screen's pixel rows and is
    // not drawn at all.
    Q_INVOKABLE static double hairline(double devicePixelRatio);
    // The badge dot of a client avatar: 0.3 × size held between 7 and 12.
    Q_INVOKABLE static double clientDotSize(double avatarSize);
    // The first character of a handle in upper case, "?" for an empty one.
    Q_INVOKABLE static QString handleInitial(const QString &handle);
    // "Instagram", "X" or the platform text itself.
    Q_INVOKABLE static QString platformLabel(const QString &platform);

    // The storage key a thumbnail shows: the full file with `full`; otherwise the
    // thumbnail, or the file itself for an image without one. "" for none.
    Q_INVOKABLE static QString mediaKey(const QVariantMap &brief, bool full);
    // The address of a stored media file under a server's base address.
    Q_INVOKABLE static QString mediaUrl(const QString &baseUrl, const QString &key);

    // Now as "HH:mm" in the zone (device local time for none or an unknown zone).
    Q_INVOKABLE static QString nowText(const QString &zone);

private:
    Marks() = default;
};
