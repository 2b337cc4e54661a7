#include "features/bulk/bulk_sheet.h"

#include "core/widgets/qml_singleton.h"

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
    Q_UNUSED(context);
    Q_UNUSED(clientId);
    co_return QVariant();
}
