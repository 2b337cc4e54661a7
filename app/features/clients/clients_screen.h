#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class AppState;
class QJSEngine;
class QQmlEngine;
class QQuickItem;

// The clients area's entry points that other screens use.
class ClientsScreen : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double zoneSheetWidth = 440;
    static constexpr double editorSheetWidth = 520;
    static constexpr double timeSheetWidth = 380;
    static constexpr double linkSheetWidth = 480;
    static constexpr double inviteSheetWidth = 440;

    static ClientsScreen *instance();
    static ClientsScreen *create(QQmlEngine *, QJSEngine *);

    // Opens the zone picker at `zone` in an adaptive sheet over `context`'s
    // window; the chosen zone's stored name, or none when it was closed
    // without a choice.
    QCoro::Task<std::optional<QString>> pickZoneTask(QQuickItem *context, QString zone);
    // For QML: `ClientsScreen.pickZone(item, zone).then(z => ...)`, z a name
    // or undefined.
    Q_INVOKABLE QCoro::QmlTask pickZone(QQuickItem *context, const QString &zone);

    // Opens the client editor for `client` (the client's JSON as a map; an
    // empty map for a new client); completes when it closes.
    QCoro::Task<> editClientTask(QQuickItem *context, QVariantMap client);
    Q_INVOKABLE QCoro::QmlTask editClient(QQuickItem *context, const QVariantMap &client = {});

    // Shows a newly made link's full address once; completes when closed.
    QCoro::Task<> showOneTimeLinkTask(QQuickItem *context, QString title, QString subtitle, QString message,
                                      QString address);
    Q_INVOKABLE QCoro::QmlTask showOneTimeLink(QQuickItem *context, const QString &title, const QString &subtitle,
                                               const QString &message, const QString &address);
    // Puts the address on the clipboard and says so.
    Q_INVOKABLE void copyLink(const QString &address);

    // Asks for a new login's name and e-mail address; {name, email} as typed,
    // or none when cancelled.
    QCoro::Task<std::optional<QVariantMap>> askInviteTask(QQuickItem *context, QString clientName);

    // An account's status as its row shows it (label and colour token) and
    // the row's second line.
    Q_INVOKABLE QString statusLabel(const QString &status) const;
    Q_INVOKABLE QString statusTone(const QString &status) const;
    Q_INVOKABLE QString accountSubtitle(const QString &statusDetail, const QString &platformName,
                                        const QDateTime &tokenExpiresAt) const;

    // Where a client login goes instead of a clients route: its own client's
    // page, for the list and for any other client's page; "" to stay.
    static QString clientLoginRedirect(const QString &matchedLocation, AppState *state);

private:
    ClientsScreen() = default;
    QCoro::Task<QVariant> _pickZoneValue(QQuickItem *context, QString zone);
    QCoro::Task<QVariant> _sheet(QQuickItem *context, QString view, double width, bool fullHeight,
                                 QVariantMap properties);
};
