#include "features/composer/composer.h"

#include "core/widgets/qml_singleton.h"

Composer *Composer::instance() {
    static auto *self = new Composer();
    return self;
}

Composer *Composer::create(QQmlEngine *, QJSEngine *) { return widgets::exposeToQml(instance()); }

QCoro::Task<> Composer::openComposerTask(QQuickItem *context, QVariantMap options) {
    co_await _open(context, std::move(options));
}

QCoro::QmlTask Composer::openComposer(QQuickItem *context, const QVariantMap &options) {
    return _open(context, options);
}

QCoro::Task<QVariant> Composer::_open(QQuickItem *context, QVariantMap options) {
    Q_UNUSED(context);
    Q_UNUSED(options);
    co_return QVariant();
}
