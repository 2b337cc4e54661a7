/*
 * Decides which actions a post's status allows and carries out the one chosen. Calls from QML
 * arrive with the post as a variant, which postFrom() reads back; both the direct call and the
 * menu then end in post_actions::run(), which hands the work to the repository. The work runs in
 * coroutines, so items on screen can vanish at any co_await; they are held in QPointers and tested
 * again afterwards.
 */
#include "features/posts/post_actions.h"
#include "state/json_variant.h"

#include "base/logging.h"
#include "base/view_urls.h"
#include "core/widgets/feedback.h"
#include "core/widgets/pages.h"
#include "core/widgets/qml_singleton.h"
#include "features/composer/composer.h"
#include "state/providers.h"

#include <QCoro/QCoroSignal>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Both tests are needed: the pointer turns null when the item is destroyed, while an item that
// still exists but was taken out of its scene has no window.
bool stillShown(const QPointer<QQuickItem> &context) { return context && context->window(); }

void noticeIfShown(const QPointer<QQuickItem> &context, const QString &message) {
    if (stillShown(context))
        Feedback::instance()->showNotice(message, false);
}

// What must still be shown for an action's notice: the list or page that
// scrolls the item. A row leaves its list as soon as its post changes
// status, but the screen holding it stays; a detail that closes takes its
// page along.
QQuickItem *screenOf(QQuickItem *item) {
    // Stops at the nearest scrolling ancestor. The check goes by class name, which also matches
    // subclasses such as ListView. Without such an ancestor the item stands for itself, and null
    // gives null.
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (up->inherits("QQuickFlickable"))
            return up;
    return item;
}

}  // namespace

QVariantMap PostAction::toVariant() const {
    QVariantMap map;
    map.insert(QStringLiteral("key"), key);
    map.insert(QStringLiteral("label"), label);
    map.insert(QStringLiteral("icon"), icon);
    map.insert(QStringLiteral("destructive"), destructive);
    return map;
}

namespace post_actions {

// The order is also used by the detail's pills, which take the first actions that are not
// destructive. A failed post gets retry, publish_now, duplicate and delete, with edit in front if
// isEditable() allows it.
QList<PostAction> actionsFor(const Post &post) {
    const QString &s = post.status;
    const bool scheduled = s == QLatin1String("scheduled");
    const bool failed = s == QLatin1String("failed");
    const bool draft = s == QLatin1String("draft");
    QList<PostAction> out;
    if (post.isEditable())
        out.append({QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("edit"), false});
    if (failed)
        out.append({QStringLiteral("retry"), QStringLiteral("Retry"), QStringLiteral("refresh"), false});
    if (draft || scheduled || failed)
        out.append({QStringLiteral("publish_now"), QStringLiteral("Post now"), QStringLiteral("send"), false});
    if (scheduled)
        out.append(
            {QStringLiteral("unschedule"), QStringLiteral("Move to drafts"), QStringLiteral("move_to_inbox"), false});
    // Offered for every status, so the list is never empty.
    out.append({QStringLiteral("duplicate"), QStringLiteral("Duplicate"), QStringLiteral("library_add"), false});
    if (s != QLatin1String("publishing"))
        out.append({QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("delete_outline"), true});
    return out;
}

QString deleteMessage(const Post &post) {
    return post.status == QLatin1String("published")
               ? QStringLiteral("This removes it from Marrowby only. It stays on Instagram and X.")
               : QStringLiteral("It won't be published. This can't be undone.");
}

// A parse failure becomes nullopt, so a malformed record from QML leads to no action instead of an
// exception thrown through the caller.
std::optional<Post> postFrom(const QVariant &value) {
    json record = state_detail::variantToJson(value);
    if (!record.is_object())
        return std::nullopt;
    try {
        return Post::fromJson(std::move(record));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The post and key are taken by value because they must outlive the suspensions. An exception from
// a repository call leaves the coroutine before its notice, so a success notice follows only a
// call that completed.
QCoro::Task<> run(QQuickItem *context, AppState *state, Post post, QString key) {
    // Found before the first co_await, while the item still has its parents; afterwards the row
    // may already have left its list.
    QPointer<QQuickItem> shown = screenOf(context);
    if (!state)
        co_return;
    Repository *repo = state->repoProvider();
    if (key == QLatin1String("edit")) {
        QVariantMap options;
        options.insert(QString::fromUtf8("editing"), post.id);
        co_await Composer::instance()->openComposerTask(context, options);
    } else if (key == QLatin1String("retry")) {
        co_await repo->retry(post);
        noticeIfShown(shown, QString::fromUtf8("Retrying now"));
    } else if (key == QLatin1String("publish_now")) {
        co_await repo->publishNow(post);
        noticeIfShown(shown, QString::fromUtf8("Publishing now"));
    } else if (key == QLatin1String("unschedule")) {
        co_await repo->unschedule(post);
        noticeIfShown(shown, QString::fromUtf8("Moved to drafts"));
    } else if (key == QLatin1String("duplicate")) {
        co_await repo->duplicate(post);
    } else if (key == QLatin1String("delete")) {
        const QString message = deleteMessage(post);
        const bool confirmed = co_await Feedback::instance()->askDestructive(QString::fromUtf8("Delete"), message,
                                                                             QString::fromUtf8("Delete this post?"));
        // Declining ends here, before the repository or the selection is touched.
        if (!confirmed)
            co_return;
        // The selection is cleared only after this returns, so a delete that throws leaves the
        // inspector as it was.
        co_await repo->deletePost(post);
        // Whichever post the inspector showed: the pane closes.
        state->selectedPostIdProvider()->setState(std::nullopt);
    }
}

}  // namespace post_actions

// Created on first use and shared by C++ and QML, since create() exposes this same object. That
// way currentMenu() also sees a menu opened from QML.
PostActions *PostActions::instance() {
    static auto *self = new PostActions();
    return self;
}

PostActions *PostActions::create(QQmlEngine *, QJSEngine *) { return widgets::exposeToQml(instance()); }

QVariantList PostActions::actionsFor(const QVariant &post) const {
    QVariantList out;
    if (const std::optional<Post> p = post_actions::postFrom(post))
        for (const PostAction &a : post_actions::actionsFor(*p))
            out.append(a.toVariant());
    return out;
}

// The references are valid only during this call. _runValue() takes the post and key by value, so
// the coroutine keeps its own copies.
QCoro::QmlTask PostActions::run(QQuickItem *context, const QVariant &post, const QString &key) {
    return _runValue(context, post, key);
}

QCoro::Task<QVariant> PostActions::_runValue(QQuickItem *context, QVariant post, QString key) {
    const std::optional<Post> p = post_actions::postFrom(post);
    if (!p)
        co_return QVariant();
    AppState *state = AppState::instance();
    co_await post_actions::run(context, state, *p, key);
    co_return QVariant();
}

QCoro::QmlTask PostActions::showPostMenu(QQuickItem *context, const QVariant &post, double x, double y) {
    return _menuValue(context, post, QPointF(x, y));
}

QCoro::Task<QVariant> PostActions::_menuValue(QQuickItem *context, QVariant post, QPointF position) {
    const std::optional<Post> p = post_actions::postFrom(post);
    if (!p)
        co_return QVariant();
    AppState *state = AppState::instance();
    co_await showPostMenuTask(context, state, *p, position);
    co_return QVariant();
}

// Shows the menu, waits for its result and runs the picked key. The post is the one given at
// opening, so the actions offered and the action run refer to the same record.
QCoro::Task<> PostActions::showPostMenuTask(QQuickItem *context, AppState *state, Post post, QPointF position) {
    // Follows the item itself, not its screen as run() does, because a pick must not run for a row
    // that has gone.
    QPointer<QQuickItem> shown = context;
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    // A null context leaves the engine null, so the first test also protects the window() call
    // after it.
    if (!engine || !context->window())
        co_return;
    QQmlComponent component(engine, views::url(QString::fromUtf8("Posts"), QString::fromUtf8("PostMenu")));
    if (!component.isReady()) {
        qCWarning(lcScreens).noquote() << "Post menu not loaded:" << component.errorString();
        co_return;
    }
    QVariantList actions;
    for (const PostAction &a : post_actions::actionsFor(post))
        actions.append(a.toVariant());
    // Has no parent until the menu exists, so it is deleted by hand if creation fails and is owned
    // by the menu after that.
    auto *result = new SheetResult();
    // The item's own context lets the menu resolve the names visible there; the root context
    // serves items that have none.
    QQmlContext *ctx = qmlContext(context) ? qmlContext(context) : engine->rootContext();
    QVariantMap properties;
    properties.insert(QString::fromUtf8("actions"), actions);
    properties.insert(QString::fromUtf8("anchorX"), position.x());
    properties.insert(QString::fromUtf8("anchorY"), position.y());
    properties.insert(QString::fromUtf8("result"), QVariant::fromValue(static_cast<QObject *>(result)));
    properties.insert(QString::fromUtf8("parent"), QVariant::fromValue(context->window()->contentItem()));
    QObject *menu = component.createWithInitialProperties(properties, ctx);
    if (!menu) {
        delete result;
        co_return;
    }
    result->setParent(menu);
    _menu = menu;
    // The menu can be destroyed during the wait, so the raw pointer must not be used after it.
    QPointer<QObject> guard = menu;
    QMetaObject::invokeMethod(menu, "open");
    QVariant picked = co_await qCoro(result, &SheetResult::finished);
    // Deferred because this code may be resumed from within the result's signal, and the result is
    // a child of the menu: deleting at once would destroy the sender during its own emission.
    if (guard)
        guard->deleteLater();
    // A value set from QML can arrive wrapped in a QJSValue; it is unwrapped so that toString()
    // reads the plain key.
    if (picked.metaType() == QMetaType::fromType<QJSValue>())
        picked = picked.value<QJSValue>().toVariant();
    const QString key = picked.toString();
    // A row that left its list meanwhile runs nothing.
    if (key.isEmpty() || !stillShown(shown))
        co_return;
    // Taken from the guarded pointer, as the context argument may have dangled during the wait.
    QQuickItem *still = shown.data();
    co_await post_actions::run(still, state, std::move(post), key);
}
