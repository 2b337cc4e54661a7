/*
 * Opens the bulk scheduler view for one client and waits until it closes. Both entry points go
 * through `_open`, which loads the view, hands it the client id as a property and turns a
 * non-empty result into a notice.
 */
#include "features/bulk/bulk_sheet.h"

#include "base/logging.h"
#include "base/view_urls.h"
#include "core/widgets/feedback.h"
#include "core/widgets/pages.h"
#include "core/widgets/qml_singleton.h"

#include <QDebug>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

// Made on first use and never deleted; `create` gives QML this same object, so both sides share
// it.
BulkSheet *BulkSheet::instance() {
    static auto *self = new BulkSheet();
    return self;
}

BulkSheet *BulkSheet::create(QQmlEngine *, QJSEngine *) { return widgets::exposeToQml(instance()); }

QCoro::Task<> BulkSheet::openBulkSchedulerTask(QQuickItem *context, QString clientId) {
    co_await _open(context, std::move(clientId));
}

QCoro::QmlTask BulkSheet::openBulkScheduler(QQuickItem *context, const QString &clientId) {
    return _open(context, clientId);
}

QCoro::Task<QVariant> BulkSheet::_open(QQuickItem *context, QString clientId) {
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    // Without an engine or a client id nothing opens, and the task completes with an empty value.
    if (!engine || clientId.isEmpty())
        co_return QVariant();
    QQmlComponent *builder =
        Pages::instance()->loadView(context, QString::fromLatin1("Bulk"), QString::fromLatin1("BulkScheduler"),
                                    QString::fromLatin1("Bulk scheduler"));
    if (!builder)
        co_return QVariant();
    QVariantMap properties;
    properties.insert(QString::fromLatin1("clientId"), clientId);
    const QVariant result = co_await Pages::instance()->openView(context, builder, sheetWidth, true, properties);
    // A finished run closes the sheet with its notice, shown once it is gone.
    const QString notice = result.toString();
    if (!notice.isEmpty())
        Feedback::instance()->showNotice(notice, false);
    co_return QVariant();
}
