/*
 * Opens a post in the way the window's width calls for, picks the swipe buttons that fit a post's
 * status, and works out what a single list row displays. A row takes its post through setPost,
 * which watches the cached client and target accounts and then rebuilds the stored texts and
 * lists; later changes to those records run the same rebuild. Selection is tracked apart from
 * that, through the shared selected-post provider that openPostAt writes in wide windows. A swipe
 * hands the post to the repository or to the shared post actions and returns without waiting.
 */
#include "features/posts/post_row.h"

#include "base/async.h"
#include "base/format.h"
#include "core/widgets/feedback.h"
#include "core/widgets/qml_singleton.h"
#include "features/posts/post_actions.h"
#include "state/navigation/router.h"
#include "state/navigation/router_provider.h"
#include "state/providers.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace post_row {

QString heroTagFor(const QString &postId) { return QStringLiteral("post-media-") + postId; }

void openPostAt(double windowWidth, AppState *state, const QString &postId, Router *router) {
    if (!state)
        return;
    // The bound is inclusive: a width of 1100 selects the post in place, while 1099 goes on to
    // push a page. The selection path needs no router, so it returns before one is looked up.
    if (windowWidth >= inspectorWidth) {
        state->selectedPostIdProvider()->setState(postId);
        return;
    }
    if (!router)
        router = RouterProvider::router(state);
    if (router)
        router->push(QStringLiteral("/post/") + postId);
}

// Without an item, or with one not yet placed in a window, the width counts as 0, which is below
// the inspector bound, so the post opens as a pushed page.
void openPost(QQuickItem *context, AppState *state, const QString &postId, Router *router) {
    const double width = context && context->window() ? context->window()->width() : 0;
    openPostAt(width, state, postId, router);
}

QVariantMap SwipeButtonInfo::toVariant() const {
    QVariantMap map;
    map.insert(QStringLiteral("key"), key);
    map.insert(QStringLiteral("label"), label);
    map.insert(QStringLiteral("icon"), icon);
    map.insert(QStringLiteral("tone"), tone);
    return map;
}

// A failed post gets "retry", a draft or scheduled one gets "publish_now", and other statuses such
// as "published" get an empty list. The keys must match those compared in PostRowState::swipe, or
// the button does nothing.
QList<SwipeButtonInfo> leadingFor(const Post &post) {
    if (post.status == QLatin1String("failed"))
        return {
            {QStringLiteral("retry"), QStringLiteral("Retry"), QStringLiteral("refresh"), QStringLiteral("accent")}};
    if (post.status == QLatin1String("draft") || post.status == QLatin1String("scheduled"))
        return {{QStringLiteral("publish_now"), QStringLiteral("Post now"), QStringLiteral("send"),
                 QStringLiteral("accent")}};
    return {};
}

// Duplicate is offered whatever the status; Delete is left out while the post is "publishing". A
// publishing post thus has one trailing button, and a draft has two.
QList<SwipeButtonInfo> trailingFor(const Post &post) {
    QList<SwipeButtonInfo> out{{QStringLiteral("duplicate"), QStringLiteral("Duplicate"), QStringLiteral("library_add"),
                                QStringLiteral("gray")}};
    if (post.status != QLatin1String("publishing"))
        out.append(
            {QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("delete"), QStringLiteral("danger")});
    return out;
}

}  // namespace post_row

// ---- PostRows ----

PostRows *PostRows::instance() {
    static auto *self = new PostRows();
    return self;
}

PostRows *PostRows::create(QQmlEngine *, QJSEngine *) { return widgets::exposeToQml(instance()); }

void PostRows::openPost(QQuickItem *context, const QString &postId) {
    post_row::openPost(context, AppState::instance(), postId);
}

// ---- PostRowState ----

namespace {

QVariantList toVariants(const QList<post_row::SwipeButtonInfo> &buttons) {
    QVariantList out;
    for (const auto &s : buttons)
        out.append(s.toVariant());
    return out;
}

}  // namespace

PostRowState::PostRowState(QObject *parent, AppState *state)
    : QObject(parent), _state(state ? state : AppState::instance()) {
    // Made once for the row's lifetime, unlike the client and account watches, because the
    // selection provider doesn't depend on which post the row holds.
    if (_state)
        _selection = connect(_state->selectedPostIdProvider(), &SelectedPostNotifier::changed, this,
                             &PostRowState::_updateSelected);
}

// The record is kept as given so that reading the property returns the same value, while the
// parsed post drives everything else. Following comes before postChanged, so listeners to that
// signal already read values derived from the new post.
void PostRowState::setPost(const QVariant &record) {
    _record = record;
    _post = post_actions::postFrom(record);
    _follow();
    emit postChanged();
}

void PostRowState::setPost(const Post &post) {
    _record = state_detail::jsonToVariant(post.toJson());
    _post = post;
    _follow();
    emit postChanged();
}

void PostRowState::setShowClient(bool show) {
    if (show == _showClient)
        return;
    _showClient = show;
    emit changed();
}

// Watches of the previous post are cut first; otherwise its client and accounts would go on
// refreshing this row and the connection list would grow with each new post. The closing refresh
// also runs without a post, which clears what the row showed before.
void PostRowState::_follow() {
    for (const auto &c : std::as_const(_watches))
        disconnect(c);
    _watches.clear();
    if (_state && _post) {
        ClientEntry *client = _state->clientByIdProvider(_post->clientId);
        _watches.append(connect(client, &RecordEntry::valueChanged, this, &PostRowState::_refresh));
        for (const PostTarget &t : _post->targets) {
            AccountEntry *account = _state->accountByIdProvider(t.accountId);
            _watches.append(connect(account, &RecordEntry::valueChanged, this, &PostRowState::_refresh));
        }
    }
    _refresh();
}

// The order matters: the client is looked up before the time text, which takes its zone from it,
// and the time text before the accessible label, which includes it. Targets whose account isn't
// cached are skipped, and they appear once their entry reports a value.
void PostRowState::_refresh() {
    _client.reset();
    _accounts.clear();
    if (_state && _post) {
        _client = _state->clientByIdProvider(_post->clientId)->current();
        for (const PostTarget &t : _post->targets)
            if (const auto &a = _state->accountByIdProvider(t.accountId)->current())
                _accounts.append(*a);
    }
    _timeText = _makeTimeText();
    _captionText = _post ? _post->caption.trimmed() : QString();
    _accessibleLabel = _makeAccessibleLabel();
    _firstMedia =
        _post && !_post->media.isEmpty() ? state_detail::jsonToVariant(_post->media.first().item.toJson()) : QVariant();
    _handles = _makeHandles();
    emit changed();
    _updateSelected();
}

void PostRowState::_updateSelected() {
    // With no post the row is unselected, whatever the provider holds.
    const bool selected = _state && _post && _state->selectedPostIdProvider()->state() == _post->id;
    if (selected == _selected)
        return;
    _selected = selected;
    emit selectedChanged();
}

// The client's zone wins over the post's own, which serves only while the client isn't cached.
QString PostRowState::_zone() const {
    if (_client)
        return _client->timezone;
    return _post ? _post->timezone : QString();
}

QString PostRowState::_makeTimeText() const {
    if (!_post)
        return QString();
    // The scheduled time takes precedence even when the post has been published; the published
    // time is used only if no schedule exists.
    const std::optional<Instant> at = _post->scheduledAt ? _post->scheduledAt : _post->publishedAt;
    if (!at)
        return QStringLiteral("No time set");
    return format::formatWhen(*at, _zone());
}

QVariantList PostRowState::_makeHandles() const {
    QVariantList out;
    for (const Account &a : _accounts) {
        if (out.size() >= post_row::maxHandles)
            break;
        QVariantMap h;
        h.insert(QStringLiteral("platform"), a.platform);
        h.insert(QStringLiteral("handle"), a.handle);
        out.append(h);
    }
    return out;
}

QString PostRowState::failureText() const {
    if (!_post || _post->status != QLatin1String("failed"))
        return QString();
    return _post->lastError;
}

QString PostRowState::_makeAccessibleLabel() const {
    if (!_post)
        return QString();
    QString label = Feedback::statusLabel(_post->status) + QStringLiteral(" post");
    if (_client)
        label += QStringLiteral(" for ") + _client->name;
    // The time is added only when one exists, so the "No time set" text of the row isn't part of
    // the label.
    if (_post->scheduledAt || _post->publishedAt)
        label += QStringLiteral(", ") + _timeText;
    return label + QStringLiteral(". ") + _post->caption;
}

QVariantList PostRowState::leading() const { return _post ? toVariants(post_row::leadingFor(*_post)) : QVariantList(); }

QVariantList PostRowState::trailing() const {
    return _post ? toVariants(post_row::trailingFor(*_post)) : QVariantList();
}

void PostRowState::swipe(QQuickItem *context, const QString &key) {
    if (!_state || !_post)
        return;
    Repository *repo = _state->repoProvider();
    // A copy, so the action works on the post as it was at the swipe even if the row is given
    // another one during the call.
    const Post post = *_post;
    // The chain ends without a fallback: an unknown key starts no task.
    if (key == QLatin1String("retry"))
        async::spawn(repo->retry(post));
    else if (key == QLatin1String("publish_now"))
        async::spawn(repo->publishNow(post));
    else if (key == QLatin1String("duplicate"))
        async::spawn(repo->duplicate(post));
    else if (key == QLatin1String("delete"))
        async::spawn(post_actions::run(context, _state, post, key));
}
