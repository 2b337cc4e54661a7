/*
 * Opens the clients area's sheets for other screens and hands back what the user chose. Each
 * opener packs its arguments into a property map and passes it to one shared coroutine, which
 * loads the named view and waits for the sheet to close. The openers come as a typed task for C++
 * and a wrapper for QML where both need them. Apart from the sheets, it works out the redirect for
 * client users and passes account texts on from the client detail code.
 */
#include "features/clients/clients_screen.h"

#include "base/logging.h"
#include "base/view_urls.h"
#include "core/widgets/feedback.h"
#include "core/widgets/pages.h"
#include "features/clients/client_detail.h"
#include "state/providers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

// Created on the first call and kept until the process ends, so callers may hold the plain
// pointer.
ClientsScreen *ClientsScreen::instance() {
    static auto *self = new ClientsScreen();
    return self;
}

ClientsScreen *ClientsScreen::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    // The sheet helper registers the QML task type.
    Pages::create(qmlEngine, jsEngine);
    auto *self = instance();
    // Keeps the QML engine from deleting an object that C++ callers reach through instance().
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

QCoro::Task<std::optional<QString>> ClientsScreen::pickZoneTask(QQuickItem *context, QString zone) {
    const QVariant value = co_await _pickZoneValue(context, std::move(zone));
    // A value that is not a string means the sheet closed without a choice, which is kept apart
    // from a chosen string by returning none.
    if (value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::QmlTask ClientsScreen::pickZone(QQuickItem *context, const QString &zone) {
    return _pickZoneValue(context, zone);
}

// Shared by the C++ and QML variants, so both treat a dismissed sheet alike. The zone is taken by
// value because the coroutine outlives the call that started it.
QCoro::Task<QVariant> ClientsScreen::_pickZoneValue(QQuickItem *context, QString zone) {
    QVariantMap properties;
    properties.insert(QString::fromUtf8("zone"), zone);
    const QString view = QString::fromUtf8("ZonePicker");
    const QVariant value = co_await _sheet(context, view, zoneSheetWidth, true, properties);
    // Only a chosen row's name counts; a dismissed sheet gives undefined.
    co_return value.typeId() == QMetaType::QString ? value : QVariant();
}

// The common path of every sheet here. The view name and properties are by-value parameters, so
// they live in the coroutine's frame while the sheet is open. A view that cannot be loaded gives
// an invalid value, which callers see in the same way as a sheet closed without a result.
QCoro::Task<QVariant> ClientsScreen::_sheet(QQuickItem *context, QString view, double width, bool fullHeight,
                                            QVariantMap properties) {
    QQmlComponent *builder =
        Pages::instance()->loadView(context, QString::fromLatin1("Clients"), view, QString::fromLatin1("Clients view"));
    if (!builder)
        co_return QVariant();
    const QVariant value = co_await Pages::instance()->openView(context, builder, width, fullHeight, properties);
    co_return value;
}

QCoro::Task<> ClientsScreen::editClientTask(QQuickItem *context, QVariantMap client) {
    QVariantMap properties;
    properties.insert(QString::fromUtf8("client"), client);
    const QString view = QString::fromUtf8("ClientEditor");
    // The sheet's result is dropped: the caller learns only that the editor has closed, not
    // whether anything was saved.
    co_await _sheet(context, view, editorSheetWidth, true, properties);
}

QCoro::QmlTask ClientsScreen::editClient(QQuickItem *context, const QVariantMap &client) {
    return editClientTask(context, client);
}

// The full address exists only in these properties and in the caller's answer; nothing here stores
// it, so it cannot be shown again from cached data.
QCoro::Task<> ClientsScreen::showOneTimeLinkTask(QQuickItem *context, QString title, QString subtitle, QString message,
                                                 QString address) {
    QVariantMap properties;
    properties.insert(QString::fromUtf8("title"), title);
    properties.insert(QString::fromUtf8("subtitle"), subtitle);
    properties.insert(QString::fromUtf8("message"), message);
    properties.insert(QString::fromUtf8("address"), address);
    const QString view = QString::fromUtf8("OneTimeLinkSheet");
    co_await _sheet(context, view, linkSheetWidth, false, properties);
}

QCoro::QmlTask ClientsScreen::showOneTimeLink(QQuickItem *context, const QString &title, const QString &subtitle,
                                              const QString &message, const QString &address) {
    return showOneTimeLinkTask(context, title, subtitle, message, address);
}

void ClientsScreen::copyLink(const QString &address) {
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(address);
    Feedback::instance()->showNotice(QStringLiteral("Link copied"));
}

QCoro::Task<std::optional<QVariantMap>> ClientsScreen::askInviteTask(QQuickItem *context, QString clientName) {
    QVariantMap properties;
    properties.insert(QString::fromUtf8("clientName"), clientName);
    const QString view = QString::fromUtf8("InviteSheet");
    const QVariant value = co_await _sheet(context, view, inviteSheetWidth, false, properties);
    // Only a map counts as an answer. Its texts are passed on untrimmed, so the caller has to tidy
    // them.
    if (value.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return value.toMap();
}

// For the own client "c1", "/settings/clients" and "/settings/clients/c2" both lead to
// "/settings/clients/c1", and that page itself gives "" so that the redirect does not loop. The
// match is exact, so a deeper path below c1 is also sent to its page.
QString ClientsScreen::clientLoginRedirect(const QString &matchedLocation, AppState *state) {
    static const QString list = QStringLiteral("/settings/clients");
    // The added slash keeps a route that merely begins with the same letters, such as
    // "/settings/clientsettings", out of the rule.
    if (matchedLocation != list && !matchedLocation.startsWith(list + u'/'))
        return QString();
    if (!state || !state->isClientProvider())
        return QString();
    // Until the user's client id is known there is no page to send them to, so they stay where
    // they are.
    const QString own = state->meProvider()->clientId();
    if (own.isEmpty())
        return QString();
    // Encoding keeps an id with a slash or another reserved character within one path segment. The
    // comparison below uses the encoded form, so the location must be passed encoded too.
    const QString target = list + u'/' + QString::fromUtf8(QUrl::toPercentEncoding(own));
    return matchedLocation == target ? QString() : target;
}

QString ClientsScreen::statusLabel(const QString &status) const { return ClientDetailState::statusLabel(status); }

QString ClientsScreen::statusTone(const QString &status) const { return ClientDetailState::statusTone(status); }

QString ClientsScreen::accountSubtitle(const QString &statusDetail, const QString &platformName,
                                       const QDateTime &tokenExpiresAt) const {
    return ClientDetailState::accountSubtitle(statusDetail, platformName, tokenExpiresAt);
}
