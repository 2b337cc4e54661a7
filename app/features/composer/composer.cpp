/*
 * Opens the composer sheet and looks after the state object behind it for as long as the sheet is
 * open. Both public entry points lead to `_open`, which reads the options, finds the post to edit
 * if one was named, loads the view, creates the `ComposerState` and waits for the sheet to close.
 * Then it tears the state down and schedules its deletion. The work can pause at two places, the
 * post lookup and the open sheet, so objects that may vanish meanwhile are held through guarded
 * pointers.
 */
#include "features/composer/composer.h"
#include "state/json_variant.h"

#include "base/logging.h"
#include "base/view_urls.h"
#include "core/widgets/pages.h"
#include "core/widgets/qml_singleton.h"
#include "features/composer/composer_state.h"
#include "state/providers.h"

#include <QDateTime>
#include <QJSEngine>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

// Values that come from QML can arrive wrapped in a `QJSValue`; they are unwrapped here so the
// type checks below see the real type.
QVariant plain(const QVariant &value) {
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

// "at" as a date (from QML) or ISO-8601 text.
std::optional<Instant> atOption(const QVariantMap &options) {
    // A missing, invalid or unreadable time gives no instant instead of an error, and the composer
    // opens without a preset time.
    const QVariant at = plain(options.value(QStringLiteral("at")));
    if (at.typeId() == QMetaType::QDateTime && at.toDateTime().isValid())
        return Instant::fromDateTime(at.toDateTime());
    if (at.typeId() == QMetaType::QString && !at.toString().isEmpty()) {
        try {
            return models::parseInstant(at.toString());
        } catch (const models::ModelError &) {}
    }
    return std::nullopt;
}

// "editing" as a post id, or as the post's JSON map.
QVariant editingOption(const QVariantMap &options) { return plain(options.value(QStringLiteral("editing"))); }

// Turns every parsing failure into "no post", so `_open` has one case to handle for an absent and
// for an unreadable post.
std::optional<Post> postOf(const std::optional<json> &j) {
    if (!j)
        return std::nullopt;
    try {
        return Post::fromJson(*j);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A value that is not a map, such as a post id, gives nothing, which sends `_open` on to the
// lookup by id.
std::optional<json> jsonOfMap(const QVariant &value) {
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return state_detail::variantToJson(value);
}

QVariantMap sheetProperties(ComposerState *model) {
    QVariantMap properties;
    properties.insert(QStringLiteral("composer"), QVariant::fromValue<QObject *>(model));
    return properties;
}

void warnNoPost(const QVariant &editing) {
    qCWarning(lcScreens).noquote() << "Composer: no such post to edit:" << editing.toString();
}

}  // namespace

ComposerState *Composer::current() const { return _current; }

Composer *Composer::instance() {
    static auto *self = new Composer();
    return self;
}

Composer *Composer::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    // The sheet helper registers the QML task type.
    Pages::create(qmlEngine, jsEngine);
    return widgets::exposeToQml(instance());
}

QCoro::Task<> Composer::openComposerTask(QQuickItem *context, QVariantMap options) {
    co_await _open(context, std::move(options));
}

QCoro::QmlTask Composer::openComposer(QQuickItem *context, const QVariantMap &options) {
    return _open(context, options);
}

// `options` is taken by value because the coroutine can outlive the caller's map. The returned
// value is empty on every path; completion is what callers wait for.
QCoro::Task<QVariant> Composer::_open(QQuickItem *context, QVariantMap options) {
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    AppState *state = AppState::instance();
    if (!engine || !state)
        co_return QVariant();
    QPointer<QQuickItem> contextGuard = context;

    const std::optional<Instant> at = atOption(options);
    const QVariant editing = editingOption(options);
    std::optional<Post> post;
    // Without an "editing" value `post` stays empty and the sheet starts a new post. An id that
    // leads to no post ends here with a warning, so an edit never turns into a new post.
    if (editing.isValid() && !editing.isNull() && !editing.toString().isEmpty()) {
        post = postOf(jsonOfMap(editing));
        if (!post) {
            const QString id = editing.toString();
            std::optional<json> cached = co_await state->dbProvider()->getEntity(id);
            post = postOf(cached);
        }
        if (!post) {
            warnNoPost(editing);
            co_return QVariant();
        }
    }
    // The context item may have been destroyed during the lookup.
    if (!contextGuard)
        co_return QVariant();

    QQmlComponent *builder =
        Pages::instance()->loadView(contextGuard, QString::fromLatin1("Composer"), QString::fromLatin1("ComposerSheet"),
                                    QString::fromLatin1("Composer sheet"));
    if (!builder)
        co_return QVariant();
    QPointer<ComposerState> model = new ComposerState(state, post, at);
    // Keeps the QML engine's garbage collector from deleting the model while the sheet uses it;
    // the deletion is done below.
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    _current = model;
    const QVariantMap properties = sheetProperties(model);
    co_await Pages::instance()->openView(contextGuard, builder, sheetWidth, true, properties);
    // The model may already be gone when the sheet closes. `deleteLater` waits for the event loop,
    // so `current()` can still return the torn-down model for a moment, then turns null by itself.
    if (model) {
        model->tearDown();
        model->deleteLater();
    }
    co_return QVariant();
}

QUrl Composer::sheetUrl() { return views::url(QStringLiteral("Composer"), QStringLiteral("ComposerSheet")); }
