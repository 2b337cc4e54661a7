/*
 * Opens the conversation sheet over the view that asks for it, and gives QML the names, pill texts
 * and colours of labels. Both ways of opening run through _open, which loads the sheet's component
 * with Pages and then waits for openView. The label functions keep no state and pass on to the
 * inbox namespace.
 */
#include "features/inbox/inbox.h"

#include "base/logging.h"
#include "base/view_urls.h"
#include "core/widgets/pages.h"
#include "features/inbox/inbox_thread.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

Inbox *Inbox::instance() {
    static auto *self = new Inbox();
    return self;
}

Inbox *Inbox::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    // The sheet helper registers the QML task type.
    Pages::create(qmlEngine, jsEngine);
    auto *self = instance();
    // The object is a function static that C++ callers share, so the QML engine must not take
    // ownership and delete it.
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

QCoro::Task<> Inbox::openThreadTask(QQuickItem *context, QString threadId) {
    co_await _open(context, std::move(threadId));
}

QCoro::QmlTask Inbox::openThread(QQuickItem *context, const QString &threadId) { return _open(context, threadId); }

QCoro::Task<QVariant> Inbox::_open(QQuickItem *context, QString threadId) {
    // Without an item, or with one that belongs to no QML engine, the task ends at once and opens
    // nothing; a view that does not load ends the same way below.
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        co_return QVariant();
    QQmlComponent *builder =
        Pages::instance()->loadView(context, QString::fromLatin1("Inbox"), QString::fromLatin1("ThreadSheet"),
                                    QString::fromLatin1("Conversation sheet"));
    if (!builder)
        co_return QVariant();
    QVariantMap properties;
    properties.insert(QString::fromLatin1("threadId"), threadId);
    co_await Pages::instance()->openView(context, builder, sheetWidth, true, properties);
    co_return QVariant();
}

QString Inbox::labelName(const QString &label) { return inbox::labelName(label); }

QString Inbox::labelPillText(const QString &label) { return inbox::labelPillText(label); }

QVariantMap Inbox::labelColors(const QString &label, bool dark) {
    const auto [tint, ink] = inbox::labelColors(label, dark);
    QVariantMap colors;
    colors.insert(QStringLiteral("tint"), tint);
    colors.insert(QStringLiteral("ink"), ink);
    return colors;
}
