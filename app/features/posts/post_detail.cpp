/*
 * Builds everything a post's detail page shows and keeps it current. setPostId() subscribes to the
 * post's entry; each delivery runs _onPost(), which stores the post, then _follow(), which
 * subscribes to its client and accounts, then _refresh(), which builds a new View and emits
 * changed() only if it differs. A change to the client or an account enters at _refresh()
 * directly. The row builders are const and read the stored post and client, so those must be set
 * before _make() runs.
 */
#include "features/posts/post_detail.h"

#include "base/async.h"
#include "base/format.h"
#include "base/sign_in_window.h"
#include "core/widgets/feedback.h"
#include "core/widgets/marks.h"
#include "features/posts/post_actions.h"
#include "platform/platform_messenger.h"
#include "state/providers.h"

#include <algorithm>

namespace post_detail {

// No media, no crop or any other crop gives 0.8. "1:1" gives 1.0, while "9:16" is 0.5625 and is
// raised to 0.6 by the clamp, so a tall post is shown slightly wider than its crop.
double mediaAspect(const Post &post) {
    double aspect = 0.8;
    if (!post.media.isEmpty() && post.media.first().crop) {
        const QString &crop = *post.media.first().crop;
        if (crop == QLatin1String("1:1"))
            aspect = 1.0;
        else if (crop == QLatin1String("9:16"))
            aspect = 0.5625;
    }
    return std::clamp(aspect, 0.6, 1.5);
}

bool isOpenableLink(const QString &address) { return SignInWindow::isWebAddress(address); }

}  // namespace post_detail

namespace {

// All four keys are present even when the subtitle is empty, so every row has the same shape for
// QML.
QVariantMap row(const QString &icon, const QString &tone, const QString &title, const QString &subtitle = {}) {
    QVariantMap m;
    m.insert(QStringLiteral("icon"), icon);
    m.insert(QStringLiteral("tone"), tone);
    m.insert(QStringLiteral("title"), title);
    m.insert(QStringLiteral("subtitle"), subtitle);
    return m;
}

}  // namespace

// Without a given state the application's instance is used. The methods still test _state before
// using it.
PostDetailState::PostDetailState(QObject *parent, AppState *state)
    : QObject(parent), _state(state ? state : AppState::instance()) {}

void PostDetailState::setPostId(const QString &id) {
    // Setting the same id again keeps the subscriptions and emits nothing.
    if (id == _id)
        return;
    _id = id;
    // The old entry is released first, otherwise a change to the previous post would still trigger
    // _onPost(). On the first call the connections are empty and disconnecting them does nothing.
    disconnect(_postWatch);
    disconnect(_postState);
    if (_state && !_id.isEmpty()) {
        PostEntry *entry = _state->postProvider(_id);
        _postWatch = connect(entry, &RecordEntry::valueChanged, this, &PostDetailState::_onPost);
        // Watched as well as the value, because loading() and gone() depend on whether the entry
        // has an answer, even when that answer is no post.
        _postState = connect(entry, &RecordEntry::stateChanged, this, &PostDetailState::_onPost);
    }
    emit postIdChanged();
    // Run directly because an entry that is already loaded may have nothing further to signal.
    // With an empty id it clears the previous post.
    _onPost();
}

// A post in hand ends loading at once. A missing state or an empty id counts as loading, so gone()
// stays false until an entry has actually answered.
bool PostDetailState::loading() const {
    if (_post)
        return false;
    return !_state || _id.isEmpty() || !_state->postProvider(_id)->hasValue();
}

// True only when the entry has a value and that value is no post. At most one of loading() and
// gone() holds, and neither does while there is a post.
bool PostDetailState::gone() const { return !_post && !loading(); }

void PostDetailState::_onPost() {
    _post = (_state && !_id.isEmpty()) ? _state->postProvider(_id)->current() : std::nullopt;
    _follow();
}

// Rebuilt on every delivery, since the post may name another client or other targets. A post with
// three targets leaves four watches; without the disconnect and clear, each delivery would add
// four more and repeat the refresh.
void PostDetailState::_follow() {
    for (const auto &c : std::as_const(_watches))
        disconnect(c);
    _watches.clear();
    if (_state && _post) {
        _watches.append(connect(_state->clientByIdProvider(_post->clientId), &RecordEntry::valueChanged, this,
                                &PostDetailState::_refresh));
        for (const PostTarget &t : _post->targets)
            _watches.append(connect(_state->accountByIdProvider(t.accountId), &RecordEntry::valueChanged, this,
                                    &PostDetailState::_refresh));
    }
    // Runs without a post too, so that the view empties when the post is gone.
    _refresh();
}

void PostDetailState::_refresh() {
    // Must precede _make(), which takes the client's name and time zone from _client.
    _client = (_state && _post) ? _state->clientByIdProvider(_post->clientId)->current() : std::nullopt;
    View next = _make();
    // A post, client or account delivered again as it was rebuilds nothing.
    if (next == _view)
        return;
    // Stored before the signal, so that a slot reading the view gets the new one.
    _view = std::move(next);
    emit changed();
}

// Whatever this puts into the View takes part in the comparison in _refresh(). Without a post the
// lists are empty and the status fields keep their defaults.
PostDetailState::View PostDetailState::_make() const {
    View v;
    v.loading = loading();
    v.exists = _post.has_value();
    if (_post) {
        v.status = _post->status;
        v.statusLabel = Feedback::statusLabel(_post->status);
        v.mediaAspect = post_detail::mediaAspect(*_post);
        v.captionEmpty = _post->caption.isEmpty();
        v.captionText = v.captionEmpty ? QStringLiteral("No caption") : _post->caption;
        // An error left over from an earlier attempt is not shown once the post has another
        // status.
        if (_post->status == QLatin1String("failed"))
            v.wentWrong = _post->lastError;
    }
    v.showReview = _showReview();
    v.client = _client ? state_detail::jsonToVariant(_client->toJson()) : QVariant();
    v.media = _media();
    v.pills = _pills();
    // Needs the pills set just above. Destructive actions count here but never become pills: a
    // post with only duplicate and delete has two actions and at most one pill, so this is true.
    v.hasMoreActions = _post && post_actions::actionsFor(*_post).size() > v.pills.size();
    v.scheduleRows = _scheduleRows();
    v.targets = _targets();
    v.reviewRows = _reviewRows();
    v.previews = _previews();
    return v;
}

// None when the entry holds no account. _targets() then still lists the target as removed, while
// _previews() leaves it out.
std::optional<Account> PostDetailState::_account(const QString &id) const {
    return _state ? _state->accountByIdProvider(id)->current() : std::nullopt;
}

// The client's zone wins; the post's own is used while no client is known. When the client
// arrives, _refresh() rebuilds the rows and their times with its zone.
QString PostDetailState::_zone() const {
    if (_client)
        return _client->timezone;
    return _post ? _post->timezone : QString();
}

QVariant PostDetailState::record() const { return _post ? state_detail::jsonToVariant(_post->toJson()) : QVariant(); }

// Gives only the media item of each entry, unlike _previews(), which passes on whole entries with
// their crop and position.
QVariantList PostDetailState::_media() const {
    QVariantList out;
    if (_post)
        for (const PostMedia &m : _post->media)
            out.append(state_detail::jsonToVariant(m.item.toJson()));
    return out;
}

QVariantList PostDetailState::_pills() const {
    QVariantList out;
    if (!_post)
        return out;
    // Keeps the menu order, so the first maxPills actions that are not destructive win.
    for (const PostAction &a : post_actions::actionsFor(*_post))
        if (!a.destructive && out.size() < maxPills)
            out.append(a.toVariant());
    return out;
}

QVariantList PostDetailState::_scheduleRows() const {
    QVariantList out;
    if (!_post)
        return out;
    const QString zone = _zone();
    // Exactly one of these two rows is added, so a post always has at least one schedule row; the
    // published and pending rows are independent and can bring it to three. The zone is copied
    // before its underscores become spaces, as in "America/New York", because formatWhen() needs
    // the unchanged name.
    if (_post->scheduledAt)
        out.append(row(QStringLiteral("schedule"), QStringLiteral("muted"),
                       format::formatWhen(*_post->scheduledAt, zone),
                       QStringLiteral("Time zone: ") + QString(zone).replace(u'_', u' ')));
    else
        out.append(row(QStringLiteral("schedule"), QStringLiteral("muted"), QStringLiteral("No time set")));
    if (_post->publishedAt)
        out.append(row(QStringLiteral("verified"), QStringLiteral("success"),
                       QStringLiteral("Published ") + format::formatWhen(*_post->publishedAt, zone)));
    if (_post->pending)
        out.append(row(QStringLiteral("cloud_upload"), QStringLiteral("muted"), QStringLiteral("Waiting to sync"),
                       QStringLiteral("Your change is saved on this device and will be sent when the server is "
                                      "reachable.")));
    return out;
}

QVariantList PostDetailState::_targets() const {
    QVariantList out;
    if (!_post)
        return out;
    for (const PostTarget &t : _post->targets) {
        const std::optional<Account> account = _account(t.accountId);
        QVariantMap m;
        m.insert(QStringLiteral("accountId"), t.accountId);
        m.insert(QStringLiteral("account"), account ? state_detail::jsonToVariant(account->toJson()) : QVariant());
        m.insert(QStringLiteral("title"),
                 account ? QStringLiteral("@") + account->handle : QStringLiteral("Removed account"));
        QString subtitle;
        // The first match wins: a non-empty error, then the note on a custom caption, then the
        // platform's name. A removed account without an error keeps an empty subtitle.
        if (t.errorMessage && !t.errorMessage->isEmpty())
            subtitle = *t.errorMessage;
        else if (account && t.captionOverride)
            subtitle = QStringLiteral("Custom caption");
        else if (account)
            subtitle = Marks::platformLabel(account->platform);
        m.insert(QStringLiteral("subtitle"), subtitle);
        m.insert(QStringLiteral("status"), t.status);
        m.insert(QStringLiteral("permalink"), t.permalink.value_or(QString()));
        m.insert(QStringLiteral("tooltip"),
                 QStringLiteral("Open on ") +
                     (account ? Marks::platformLabel(account->platform) : QStringLiteral("platform")));
        out.append(m);
    }
    return out;
}

// An approval state other than "none" is enough, even with no single approval recorded.
// _reviewRows() relies on this test for the post's presence too.
bool PostDetailState::_showReview() const {
    return _post && (!_post->approvals.isEmpty() || _post->approvalState != QLatin1String("none"));
}

QVariantList PostDetailState::_reviewRows() const {
    QVariantList out;
    if (!_showReview())
        return out;
    // A state without recorded approvals yields this one row, with no icon, tone or time; the loop
    // below then adds nothing.
    if (_post->approvals.isEmpty())
        out.append(row(QString(), QString(),
                       _post->approvalState == QLatin1String("approved") ? QStringLiteral("Approved")
                                                                         : QStringLiteral("Changes requested")));
    const QString zone = _zone();
    for (const Approval &a : _post->approvals) {
        QString subtitle;
        // The comment is put in curly quotes on a line of its own, with the day and time below it.
        // Without a comment the subtitle is only the day and time.
        if (!a.comment.isEmpty())
            subtitle = QStringLiteral("\u201C") + a.comment + QStringLiteral("\u201D\n");
        subtitle += format::formatDay(a.at, zone) + QStringLiteral(", ") + format::formatTime(a.at, zone);
        // The client's name stands for the approver, or the word "client" while no client is
        // known.
        if (a.decision == QLatin1String("approved"))
            out.append(row(QStringLiteral("thumb_up"), QStringLiteral("success"),
                           QStringLiteral("Approved by ") + (_client ? _client->name : QStringLiteral("client")),
                           subtitle));
        else
            out.append(row(QStringLiteral("chat_bubble"), QStringLiteral("info"), QStringLiteral("Changes requested"),
                           subtitle));
    }
    return out;
}

QVariantList PostDetailState::_previews() const {
    QVariantList out;
    if (!_post)
        return out;
    // The mock-ups take the post's media entries (id, position, crop, item).
    QVariantList mediaList;
    // Built once, as every target's preview shows the same media.
    for (const PostMedia &m : _post->media)
        mediaList.append(state_detail::jsonToVariant(m.toJson()));
    for (const PostTarget &t : _post->targets) {
        const std::optional<Account> account = _account(t.accountId);
        if (!account)
            continue;
        QVariantMap m;
        m.insert(QStringLiteral("accountId"), account->id);
        m.insert(QStringLiteral("platform"), account->platform);
        m.insert(QStringLiteral("handle"), account->handle);
        m.insert(QStringLiteral("displayName"), account->displayName);
        // An override that is present but empty still replaces the post's caption.
        m.insert(QStringLiteral("text"), t.captionOverride ? *t.captionOverride : _post->caption);
        m.insert(QStringLiteral("media"), mediaList);
        // value() throws on anything but an object, hence the first test. It is asked for json and
        // not for a string, so a member of another type does not throw but falls back to "feed" on
        // the next line.
        const json format = t.options.is_object() ? t.options.value("ig_format", json("feed")) : json("feed");
        m.insert(QStringLiteral("igFormat"),
                 format.is_string() ? QString::fromStdString(format.get<std::string>()) : QStringLiteral("feed"));
        QStringList thread;
        // contains() must come before the const operator[], which may not be used with a missing
        // key. Parts that are not text are kept as their JSON, so the number 5 becomes "5".
        if (t.options.is_object() && t.options.contains("thread") && t.options["thread"].is_array())
            for (const json &part : t.options["thread"])
                thread.append(part.is_string() ? QString::fromStdString(part.get<std::string>())
                                               : QString::fromStdString(part.dump()));
        m.insert(QStringLiteral("thread"), thread);
        out.append(m);
    }
    return out;
}

// Does nothing without a messenger or when the address is not a web address, so an empty or odd
// permalink never reaches the platform.
void PostDetailState::openPermalink(const QString &address) {
    PlatformMessenger *messenger = _state ? _state->messenger() : nullptr;
    if (!messenger || !post_detail::isOpenableLink(address))
        return;
    // Spawned so that the caller returns without waiting for the platform's answer. Only
    // PlatformException is caught inside.
    async::spawn([messenger, address]() -> QCoro::Task<> {
        QVariantMap arguments;
        arguments.insert(QString::fromLatin1("url"), address);
        arguments.insert(QString::fromLatin1("mode"), QString::fromLatin1("externalApplication"));
        try {
            co_await messenger->invoke(QString::fromLatin1(channels::urlLauncher), QString::fromLatin1("open"),
                                       arguments);
        } catch (const PlatformException &) {
            // A link that no application opens is not reported here.
        }
    });
}
