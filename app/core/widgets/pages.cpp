/*
 * Opens views in an adaptive sheet and hands back the value the sheet finishes with. loadView
 * compiles a view into a component, openView shows it and disposes of it, and openAdaptiveSheet
 * does the shared work: it creates the sheet, gives it a SheetResult and sleeps until that emits
 * finished. An invalid QVariant comes back when the sheet can't be created.
 */
#include "core/widgets/pages.h"
#include "base/logging.h"
#include "core/widgets/qml_singleton.h"

#include <QCoro/QCoroQml>
#include <QCoro/QCoroSignal>
#include <QJSEngine>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include "base/view_urls.h"

void SheetResult::finish(const QVariant &value) {
    // Only the first value counts, so a sheet may report again while closing without waking the
    // caller twice.
    if (_done)
        return;
    _done = true;
    emit finished(value);
}

Pages *Pages::instance() {
    static auto *self = new Pages();
    return self;
}

Pages *Pages::create(QQmlEngine *, QJSEngine *) { return widgets::exposeToQml(instance()); }

bool Pages::isWide(QQuickItem *context) const {
    // An item outside a window has no width to judge and counts as narrow.
    if (!context || !context->window())
        return false;
    return isWideWidth(context->window()->width());
}

QCoro::Task<QVariant> Pages::openAdaptiveSheet(QQuickItem *context, QQmlComponent *builder, double maxWidth,
                                               bool fullHeight, const QVariantMap &properties) {
    if (!context || !context->window() || !builder)
        co_return QVariant();
    QQmlEngine *engine = qmlEngine(context);
    // An item made in C++ may have no engine of its own, so the component's engine stands in.
    if (!engine)
        engine = qmlEngine(builder);
    if (!engine)
        co_return QVariant();

    QQmlComponent sheetComponent(engine, views::url(QStringLiteral("Widgets"), QStringLiteral("AdaptiveSheet")));
    if (!sheetComponent.isReady()) {
        qCWarning(lcKit).noquote() << "Sheet not loaded:" << sheetComponent.errorString();
        co_return QVariant();
    }
    auto *result = new SheetResult();
    QQmlContext *ctx = qmlContext(context) ? qmlContext(context) : engine->rootContext();
    QObject *sheet = sheetComponent.createWithInitialProperties(
        {
            {"wide", isWide(context)},
            {"maxWidth", maxWidth},
            {"fullHeight", fullHeight},
            {"builder", QVariant::fromValue(builder)},
            {"builderProperties", properties},
            {"result", QVariant::fromValue(static_cast<QObject *>(result))},
            {"parent", QVariant::fromValue(context->window()->contentItem())},
        },
        ctx);
    if (!sheet) {
        // The result has no parent until the sheet exists, so on this path it must be freed by
        // hand.
        delete result;
        co_return QVariant();
    }
    // From here the result lives and dies with the sheet.
    result->setParent(sheet);
    _current = sheet;
    // The sheet may be destroyed during the wait; the guard then reads null and the deletion below
    // is skipped.
    QPointer<QObject> guard = sheet;
    QMetaObject::invokeMethod(sheet, "open");
    const QVariant value = co_await qCoro(result, &SheetResult::finished);
    // Deletion is deferred because this code can resume inside the sheet's own call to finish.
    if (guard)
        guard->deleteLater();
    co_return value;
}

// Returns null on failure. The engine is only a fallback owner that frees the component at
// shutdown; openView releases it sooner.
QQmlComponent *Pages::loadView(QQuickItem *context, const QString &area, const QString &view, const QString &what) {
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return nullptr;
    auto *builder = new QQmlComponent(engine, views::url(area, view), engine);
    if (!builder->isReady()) {
        qCWarning(lcKit).noquote() << what + QStringLiteral(" not loaded:") << builder->errorString();
        delete builder;
        return nullptr;
    }
    return builder;
}

// Takes over the component: it is deleted once the sheet is done, so a caller must not use it
// again. The map is held by value, so it stays alive in the coroutine across the wait.
QCoro::Task<QVariant> Pages::openView(QQuickItem *context, QQmlComponent *builder, double maxWidth, bool fullHeight,
                                      QVariantMap properties) {
    QPointer<QQmlComponent> guard = builder;
    QVariant value = co_await openAdaptiveSheet(context, builder, maxWidth, fullHeight, properties);
    if (guard)
        guard->deleteLater();
    // A value finished from QML can arrive wrapped in a QJSValue; it is unwrapped so C++ callers
    // can read a plain variant.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    co_return value;
}

// Unlike openView, this leaves the component to its caller and passes the value on without
// unwrapping it.
QCoro::QmlTask Pages::showAdaptiveSheet(QQuickItem *context, QQmlComponent *builder, double maxWidth, bool fullHeight,
                                        const QVariantMap &properties) {
    return openAdaptiveSheet(context, builder, maxWidth, fullHeight, properties);
}
