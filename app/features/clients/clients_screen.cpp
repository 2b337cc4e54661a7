#include "features/clients/clients_screen.h"

#include "core/logging.h"
#include "core/view_urls.h"
#include "core/widgets/pages.h"

#include <QJSEngine>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

ClientsScreen *ClientsScreen::instance() {
    static auto *self = new ClientsScreen();
    return self;
}

ClientsScreen *ClientsScreen::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    // The sheet helper registers the QML task type.
    Pages::create(qmlEngine, jsEngine);
    auto *self = instance();
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

QCoro::Task<std::optional<QString>> ClientsScreen::pickZoneTask(QQuickItem *context, QString zone) {
    const QVariant value = co_await _pickZoneValue(context, std::move(zone));
    if (value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::QmlTask ClientsScreen::pickZone(QQuickItem *context, const QString &zone) {
    return _pickZoneValue(context, zone);
}

QCoro::Task<QVariant> ClientsScreen::_pickZoneValue(QQuickItem *context, QString zone) {
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        co_return QVariant();
    // Kept for the sheet's life: the sheet builds its content from it.
    QPointer<QQmlComponent> builder = new QQmlComponent(
        engine, views::url(QStringLiteral("Clients"), QStringLiteral("ZonePicker")), engine);
    if (!builder->isReady()) {
        qCWarning(lcScreens).noquote() << "Zone picker not loaded:" << builder->errorString();
        delete builder;
        co_return QVariant();
    }
    // Built outside the co_await: g++ 12 rejects brace lists inside one.
    QVariantMap properties;
    properties.insert(QStringLiteral("zone"), zone);
    QVariant value = co_await Pages::instance()->openAdaptiveSheet(context, builder, zoneSheetWidth, true, properties);
    if (builder)
        builder->deleteLater();
    // Only a chosen row's name counts; a dismissed sheet gives undefined.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    co_return value.typeId() == QMetaType::QString ? value : QVariant();
}
