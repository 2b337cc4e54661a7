/*
 * Holds one post while it is written, mirrors its accounts, targets and thread into row models for
 * the view, and passes the composer rules a copy of the whole state through facts(). An edit to
 * the content normally ends in _changed(), which marks the preview stale and restarts the save and
 * preview timers; restoring a draft sets the fields without going that way. Draft loading, slot
 * lookup, preview and submit are coroutines that hold a QPointer and check it, together with
 * _shown, after a wait. tearDown() clears _shown, which turns late answers and further edits away.
 */
#include "features/composer/composer_state.h"

#include "base/async.h"
#include "base/format.h"
#include "base/text_count.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/feedback.h"
#include "data/api/api_client.h"
#include "data/api/api_exception.h"
#include "data/cache/app_db.h"
#include "data/cache/cache_failure.h"
#include "data/repository.h"
#include "features/composer/composer_rows.h"
#include "state/list_models.h"
#include "state/providers.h"

#include <QCoro/QCoroTimer>

using composer::ComposerDraft;
using composer::ComposerFacts;
using composer::ComposerTarget;

// Texts and values the coroutines below use; kept out of their bodies.
namespace {

QString previewPath() { return QStringLiteral("/api/posts/preview"); }
QString restoredText() { return QStringLiteral("Restored your unsent post"); }
QString keptText() { return QStringLiteral("Kept as an unsent post. It will be here when you open New Post again."); }
QString scheduledStatus() { return QStringLiteral("scheduled"); }

void notify(const QString &message, bool error) { Feedback::instance()->showNotice(message, error); }

// The switch covers the named choices; the return after it keeps a value outside the enum from
// publishing anything, as it falls back to a draft.
QString actionFor(ComposerWhen when) {
    switch (when) {
    case ComposerWhen::queue:
        return QStringLiteral("queue");
    case ComposerWhen::pick:
        return QStringLiteral("schedule");
    case ComposerWhen::now:
        return QStringLiteral("publish_now");
    case ComposerWhen::draft:
        return QStringLiteral("draft");
    }
    return QStringLiteral("draft");
}

// Shared by the chips, the targets and the preview account. The account id doubles as the row key,
// so ComposerRows updates a row in place when an account's name or status changes.
QVariantMap accountRow(const Account &a) {
    QVariantMap row;
    row.insert(QStringLiteral("key"), a.id);
    row.insert(QStringLiteral("id"), a.id);
    row.insert(QStringLiteral("platform"), a.platform);
    row.insert(QStringLiteral("handle"), a.handle);
    row.insert(QStringLiteral("displayName"), a.displayName);
    row.insert(QStringLiteral("avatarUrl"), a.avatarUrl.value_or(QString()));
    row.insert(QStringLiteral("status"), a.status);
    row.insert(QStringLiteral("usable"), composer::isUsable(a));
    return row;
}

// The Repository calls of one submit, fixed before the first of them runs,
// so they all go through even when the composer closes in between.
struct SubmitPlan {
    std::optional<Post> editing;
    ComposerWhen choice = ComposerWhen::queue;
    QString caption;
    Client client;
    QList<PostMedia> media;
    QList<PostTarget> targets;
    std::optional<Instant> pickedTime;
    std::optional<Instant> queueSlot;
    QString draftKey;
};

// Takes the plan by value, so the coroutine owns its data across the waits and needs nothing from
// the composer. A new post takes one createPost call; an edit takes updatePost and then the status
// change its choice calls for.
QCoro::Task<> runSubmit(Repository *repo, SubmitPlan plan) {
    // A picked time can still be held while another choice is active, so it is passed on only for
    // "pick".
    const std::optional<Instant> time = plan.choice == ComposerWhen::pick ? plan.pickedTime : std::optional<Instant>();
    if (!plan.editing) {
        const QString action = actionFor(plan.choice);
        co_await repo->createPost(action, plan.caption, plan.client, plan.media, plan.targets, plan.client.timezone,
                                  time);
    } else {
        const Post opened = *plan.editing;
        co_await repo->updatePost(opened, plan.caption, plan.media, time, plan.targets);
        // The status change starts from the post as just updated: starting
        // from the opened copy would write its old caption, media and
        // targets back over the edit in the cache.
        PostChanges changes;
        changes.caption = plan.caption;
        changes.media = plan.media;
        changes.scheduledAt = time;
        changes.targets = plan.targets;
        const Post updated = opened.copyWith(changes);
        const bool wasScheduled = opened.status == scheduledStatus();
        if (plan.choice == ComposerWhen::now) {
            co_await repo->publishNow(updated);
        } else if (plan.choice == ComposerWhen::draft) {
            if (wasScheduled)
                co_await repo->unschedule(updated);
        } else if (!wasScheduled) {
            // Reached when the opened post was not scheduled before. An already scheduled post
            // with a newly picked time got that time from updatePost above and needs no second
            // call.
            std::optional<Instant> at = plan.choice == ComposerWhen::pick ? plan.pickedTime : plan.queueSlot;
            if (!at && plan.choice == ComposerWhen::queue) {
                // No slot had arrived yet: ask for it now rather than leave the post unscheduled.
                std::optional<Instant> slot = co_await repo->nextFreeSlot(plan.client);
                at = slot;
            }
            if (at)
                co_await repo->schedule(updated, *at);
        }
    }
    // Comes last on purpose: an exception from a call above skips it, so the stored draft outlives
    // a failed submit.
    co_await repo->clearComposerDraft(plan.draftKey);
}

}  // namespace

// ---- set-up and tear-down ----

ComposerState::ComposerState(AppState *state, std::optional<Post> editing, std::optional<Instant> at, QObject *parent)
    : QObject(parent), _state(state), _editing(std::move(editing)), _at(at) {
    _chips = new ComposerRows(
        {"key", "id", "platform", "handle", "displayName", "avatarUrl", "status", "usable", "selected"}, this);
    _targetRows = new ComposerRows({"key", "id", "platform", "handle", "displayName", "avatarUrl", "status", "usable",
                                    "hasOverride", "overrideText", "igFormat"},
                                   this);
    _threadRows = new ComposerRows({"key", "index", "text", "weightedLength"}, this);
    _media = new ComposerMedia(_state, this);
    _schedule = new ComposerSchedule(this);
    connect(_media, &ComposerMedia::edited, this, &ComposerState::_changed);
    // Upload progress can change the checks but is no edit, so it goes round _changed() and starts
    // neither a save nor a preview.
    connect(_media, &ComposerMedia::uploadStateChanged, this, &ComposerState::checksChanged);
    connect(_schedule, &ComposerSchedule::edited, this, &ComposerState::_changed);
    // The description shows times in the client's zone and mentions missing posting times, so it
    // has to be read again when the client changes.
    connect(this, &ComposerState::clientChanged, _schedule, &ComposerSchedule::descriptionChanged);

    _draftTimer.setSingleShot(true);
    _previewTimer.setSingleShot(true);
    connect(&_draftTimer, &QTimer::timeout, this, &ComposerState::_saveDraftNow);
    connect(&_previewTimer, &QTimer::timeout, this, [this] { async::spawn(fetchServerPreview()); });

    // The application's lists re-emit after their derived entries are set;
    // a queued call reads them once all of them are.
    for (RecordListModel *list : {static_cast<RecordListModel *>(_state->accountsProvider()),
                                  static_cast<RecordListModel *>(_state->clientsProvider())}) {
        connect(list, &QAbstractItemModel::rowsInserted, this, &ComposerState::_followClient, Qt::QueuedConnection);
        connect(list, &QAbstractItemModel::rowsRemoved, this, &ComposerState::_followClient, Qt::QueuedConnection);
        connect(list, &QAbstractItemModel::rowsMoved, this, &ComposerState::_followClient, Qt::QueuedConnection);
        connect(list, &QAbstractItemModel::dataChanged, this, &ComposerState::_followClient, Qt::QueuedConnection);
    }
    _state->activeClientsProvider();

    if (!_editing) {
        // The client selected in the application comes first, then the first active one. With
        // neither, _clientId stays empty and the account selection below does too.
        const std::optional<QString> &selected = _state->selectedClientIdProvider()->state();
        if (selected) {
            _clientId = selected;
        } else {
            const QList<Client> active = _state->activeClientsProvider()->items();
            if (!active.isEmpty())
                _clientId = active.first().id;
        }
        if (_at)
            _schedule->restore(ComposerWhen::pick, _at);
        _selectDefaultAccounts();
        // Accounts may not have loaded yet, which leaves the default selection empty. The flag
        // lets _followClient() select them later, unless an account is toggled or a draft is
        // restored first.
        _defaultsPending = !_state->accountsProvider()->hasValue();
    } else {
        const Post &post = *_editing;
        _clientId = post.clientId;
        _caption = post.caption;
        bool threadRead = false;
        for (const PostTarget &target : post.targets) {
            _selectedAccountIds.append(target.accountId);
            if (target.captionOverride) {
                _overrides.append({target.accountId, *target.captionOverride});
                _overridesExpanded = true;
            }
            auto format = target.options.is_object() ? target.options.find("ig_format") : target.options.end();
            if (target.options.is_object() && format != target.options.end() && format->is_string())
                _igFormats.append({target.accountId, QString::fromStdString(format->get<std::string>())});
            auto thread = target.options.is_object() ? target.options.find("thread") : target.options.end();
            // Every X target carries the same thread: read it once.
            if (!threadRead && target.options.is_object() && thread != target.options.end() && thread->is_array()) {
                threadRead = true;
                // A part that is not a string is kept as its JSON text, so the number 5 becomes
                // the text "5" and is not dropped.
                for (const json &part : *thread)
                    _threadParts.append({_nextKey++, part.is_string() ? QString::fromStdString(part.get<std::string>())
                                                                      : QString::fromStdString(part.dump())});
            }
        }
        QList<composer::DraftMedia> media;
        for (const PostMedia &m : post.media)
            media.append({m.mediaId, m.crop, m.item});
        _media->replaceWithReady(media);
        // A status other than "draft" opens as "pick" with the post's stored time, so a published
        // or scheduled post shows when it was set to go out.
        _schedule->restore(post.status == QLatin1String("draft") ? ComposerWhen::draft : ComposerWhen::pick,
                           post.scheduledAt);
    }
    _syncAccountChips();
    _syncTargets();
    _syncThread();

    // Started after the fields and rows are in place, because a stored draft replaces them. If
    // that draft moves to another client, _applyDraft() asks for a slot again and
    // _fetchQueueSlot() discards the answer for the first client.
    async::spawn(_restoreDraft());
    _refreshQueueSlot();
}

ComposerState::~ComposerState() { tearDown(); }

// Can run more than once, as the destructor calls it too. Clearing _shown stops coroutines that
// wake later, and stopping the timers prevents a save or preview after closing.
void ComposerState::tearDown() {
    _shown = false;
    _draftTimer.stop();
    _previewTimer.stop();
}

// An edited post stores its draft under its own id, so it does not overwrite the unsent new post,
// which has the single key "new".
QString ComposerState::draftKey() const { return _editing ? _editing->id : QStringLiteral("new"); }

// Polls every 5 ms until _openingRuns is back to zero. The QPointer is tested before each read, so
// the wait also ends when the composer is destroyed meanwhile.
QCoro::Task<> ComposerState::opened() {
    QPointer<ComposerState> self(this);
    while (self && self->_openingRuns > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

// ---- derived values ----

std::optional<Client> ComposerState::_client() const {
    // Looked up by id on each call instead of being stored, so changes in the client list show at
    // once. An id the list does not contain gives no client, the same as no id.
    if (!_clientId)
        return std::nullopt;
    for (const Client &c : _state->clientsProvider()->items())
        if (c.id == *_clientId)
            return c;
    return std::nullopt;
}

// The result follows the order of selection, not that of the account list: ids b, a give accounts
// b, a. An id without a loaded account is skipped but stays selected, so it appears once the
// account arrives.
QList<Account> ComposerState::_selectedAccounts() const {
    const QList<Account> all = _state->accountsProvider()->items();
    QList<Account> out;
    for (const QString &id : _selectedAccountIds)
        for (const Account &a : all)
            if (a.id == id) {
                out.append(a);
                break;
            }
    return out;
}

// The pointer leads into the list itself, so it must not be used after the list has been changed.
static const QString *findValue(const QList<std::pair<QString, QString>> &pairs, const QString &key) {
    for (const auto &pair : pairs)
        if (pair.first == key)
            return &pair.second;
    return nullptr;
}

// Replaces in place or appends, which keeps one entry per key and leaves the order of the others
// alone.
static void setValue(QList<std::pair<QString, QString>> &pairs, const QString &key, const QString &value) {
    for (auto &pair : pairs)
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    pairs.append({key, value});
}

// Joins the selected accounts with their own text and format. Entries of deselected accounts stay
// in _overrides and _igFormats, so selecting such an account again brings its text back.
QList<ComposerTarget> ComposerState::_targets() const {
    QList<ComposerTarget> out;
    for (const Account &a : _selectedAccounts()) {
        ComposerTarget t;
        t.account = a;
        if (const QString *text = findValue(_overrides, a.id))
            t.override = *text;
        if (const QString *format = findValue(_igFormats, a.id))
            t.igFormat = *format;
        out.append(t);
    }
    return out;
}

// An override counts even when it is empty: the account then has an empty text, not the shared
// caption.
QString ComposerState::_textFor(const QString &accountId) const {
    if (const QString *text = findValue(_overrides, accountId))
        return *text;
    return _caption;
}

QStringList ComposerState::_threadTexts() const {
    QStringList parts;
    for (const ThreadPart &p : _threadParts)
        parts.append(p.text);
    return parts;
}

// Built afresh on each call with the current time, so a check that depends on the clock can change
// its result without an edit.
ComposerFacts ComposerState::facts() const {
    ComposerFacts f;
    f.client = _client();
    f.selectedAccountIds = _selectedAccountIds;
    f.targets = _targets();
    f.caption = _caption;
    f.threadParts = _threadTexts();
    f.attachments = _media->attachmentCount();
    f.failedAttachments = _media->failedCount();
    f.uploading = _media->uploading();
    f.when = _schedule->choice();
    f.pickedTime = _schedule->pickedInstant();
    f.queueSlot = _schedule->queueSlotInstant();
    f.preview = _preview;
    f.previewStale = _previewStale;
    f.now = Instant::now();
    return f;
}

json ComposerState::snapshot() const {
    ComposerDraft d;
    d.clientId = _clientId;
    d.caption = _caption;
    d.accounts = _selectedAccountIds;
    d.overrides = _overrides;
    d.igFormats = _igFormats;
    // Only the texts are stored, not the row keys; _applyDraft() hands out new keys when it reads
    // them back.
    d.thread = _threadTexts();
    d.media = _media->draftMedia();
    d.when = _schedule->choice();
    d.picked = _schedule->pickedInstant();
    return d.toJson();
}

// ---- client ----

QVariant ComposerState::clientValue() const {
    const std::optional<Client> c = _client();
    return c ? state_detail::jsonToVariant(c->toJson()) : QVariant();
}

QString ComposerState::clientName() const {
    const std::optional<Client> c = _client();
    return c ? c->name : QString();
}

// Falls back to UTC while there is no client or it is not in the list yet, so callers need not
// handle an empty zone.
QString ComposerState::zone() const {
    const std::optional<Client> c = _client();
    return c ? c->timezone : QStringLiteral("UTC");
}

bool ComposerState::clientHasPostingTimes() const {
    const std::optional<Client> c = _client();
    return c && !c->postingTimes.isEmpty();
}

bool ComposerState::canChangeClient() const { return !_editing && _state->activeClientsProvider()->count() > 1; }

QAbstractItemModel *ComposerState::activeClients() const { return _state->activeClientsProvider(); }

void ComposerState::changeClient(const QString &id) {
    if (_editing || !_shown || id.isEmpty() || _clientId == id)
        return;
    // The caption and the thread carry over to the new client, while accounts, overrides, media
    // and slot do not. The id and the default accounts must be set before the two sync calls,
    // which build their rows from them.
    _clientId = id;
    _overrides.clear();
    _selectDefaultAccounts();
    // The held preview was computed for the old client's accounts, so its issues must not show for
    // the new ones.
    _preview.reset();
    _syncAccountChips();
    _syncTargets();
    // Uploads still running for the old client go on; they just leave the strip.
    _media->replaceWithReady({});
    // The old client's slot is no time of this one.
    _schedule->setQueueSlot(std::nullopt);
    emit clientChanged();
    emit selectionChanged();
    _refreshQueueSlot();
    _changed();
}

// Runs when the account or client list changes, which can alter the name, zone, accounts and
// checks together, hence the row of signals. It does not call _changed(), because a refreshed list
// is no edit and should not save a draft.
void ComposerState::_followClient() {
    if (!_shown)
        return;
    if (_defaultsPending && _state->accountsProvider()->hasValue()) {
        _defaultsPending = false;
        _selectDefaultAccounts();
    }
    _syncAccountChips();
    _syncTargets();
    emit clientChanged();
    emit canChangeClientChanged();
    emit accountsChanged();
    emit selectionChanged();
    emit previewChanged();
    emit checksChanged();
}

// ---- accounts ----

QAbstractItemModel *ComposerState::accountChips() const { return _chips; }
QAbstractItemModel *ComposerState::targets() const { return _targetRows; }

int ComposerState::clientAccountCount() const {
    return _clientId ? int(_state->accountsForClientProvider(*_clientId)->items().size()) : 0;
}

// Names each platform once, in order of selection. previewPlatform() relies on that order when it
// falls back to the first one.
QStringList ComposerState::platforms() const {
    QStringList out;
    for (const Account &a : _selectedAccounts())
        if (!out.contains(a.platform))
            out.append(a.platform);
    return out;
}

// Two accounts of the same platform are enough, and so is a single Instagram account; a single X
// account is not.
bool ComposerState::showsOptions() const {
    const QList<Account> accounts = _selectedAccounts();
    if (accounts.size() >= 2)
        return true;
    for (const Account &a : accounts)
        if (a.platform == QLatin1String("instagram"))
            return true;
    return false;
}

bool ComposerState::showsThread() const { return platforms().contains(QStringLiteral("x")); }

// Clears first, so having no client means having no selection. Accounts that are not usable are
// left out here, though toggleAccount() can still add them.
void ComposerState::_selectDefaultAccounts() {
    _selectedAccountIds.clear();
    if (!_clientId)
        return;
    for (const Account &a : _state->accountsForClientProvider(*_clientId)->items())
        if (composer::isUsable(a))
            _selectedAccountIds.append(a.id);
}

void ComposerState::toggleAccount(const QString &id) {
    if (!_shown)
        return;
    // A choice made by hand must survive accounts that load later, so the pending defaults are
    // given up.
    _defaultsPending = false;
    if (_selectedAccountIds.contains(id))
        _selectedAccountIds.removeAll(id);
    else
        _selectedAccountIds.append(id);
    _syncAccountChips();
    _syncTargets();
    emit selectionChanged();
    _changed();
}

// This is view state and not part of the snapshot, so changing it does not restart the timers.
void ComposerState::setOverridesExpanded(bool expanded) {
    if (expanded == _overridesExpanded)
        return;
    _overridesExpanded = expanded;
    emit overridesExpandedChanged();
}

void ComposerState::_syncAccountChips() {
    QList<QVariantMap> rows;
    if (_clientId)
        for (const Account &a : _state->accountsForClientProvider(*_clientId)->items()) {
            QVariantMap row = accountRow(a);
            row.insert(QStringLiteral("selected"), _selectedAccountIds.contains(a.id));
            rows.append(row);
        }
    _chips->apply(rows);
}

void ComposerState::_syncTargets() {
    QList<QVariantMap> rows;
    for (const ComposerTarget &t : _targets()) {
        QVariantMap row = accountRow(t.account);
        row.insert(QStringLiteral("hasOverride"), t.override.has_value());
        row.insert(QStringLiteral("overrideText"), t.override.value_or(QString()));
        // "feed" is filled in for the row alone; _igFormats gets no entry until a format is
        // chosen.
        row.insert(QStringLiteral("igFormat"), t.igFormat.isEmpty() ? QStringLiteral("feed") : t.igFormat);
        rows.append(row);
    }
    _targetRows->apply(rows);
}

// ---- texts ----

void ComposerState::setCaption(const QString &text) {
    if (text == _caption || !_shown)
        return;
    _caption = text;
    emit captionChanged();
    _syncTargets();
    _changed();
}

void ComposerState::addOverride(const QString &accountId) {
    if (!_shown || findValue(_overrides, accountId))
        return;
    // Starts as a copy of the caption and is independent from then on: with "Hi" copied, changing
    // the caption to "Hello" leaves this account at "Hi".
    _overrides.append({accountId, _caption});
    _syncTargets();
    _changed();
}

void ComposerState::removeOverride(const QString &accountId) {
    if (!_shown)
        return;
    for (int i = 0; i < _overrides.size(); ++i)
        if (_overrides[i].first == accountId) {
            _overrides.removeAt(i);
            _syncTargets();
            _changed();
            return;
        }
}

void ComposerState::setOverrideText(const QString &accountId, const QString &text) {
    const QString *current = findValue(_overrides, accountId);
    // Text is accepted only for an account that already has an override, so a late change from a
    // text field cannot bring a removed one back.
    if (!_shown || !current || *current == text)
        return;
    setValue(_overrides, accountId, text);
    _syncTargets();
    _changed();
}

// Unlike an override's text, a format needs no existing entry: the first choice creates it.
void ComposerState::setIgFormat(const QString &accountId, const QString &format) {
    const QString *current = findValue(_igFormats, accountId);
    if (!_shown || (current && *current == format))
        return;
    setValue(_igFormats, accountId, format);
    _syncTargets();
    _changed();
}

QAbstractItemModel *ComposerState::threadParts() const { return _threadRows; }

void ComposerState::addThreadPart() {
    if (!_shown)
        return;
    // The key is new to this composer, so ComposerRows inserts one row and leaves the other parts'
    // fields alone. An empty part starts no save or preview by itself; setThreadPart() does so
    // once it has text.
    _threadParts.append({_nextKey++, QString()});
    _syncThread();
    emit threadChanged();
}

void ComposerState::removeThreadPart(int index) {
    if (!_shown || index < 0 || index >= _threadParts.size())
        return;
    _threadParts.removeAt(index);
    _syncThread();
    emit threadChanged();
    _changed();
}

void ComposerState::setThreadPart(int index, const QString &text) {
    if (!_shown || index < 0 || index >= _threadParts.size() || _threadParts[index].text == text)
        return;
    _threadParts[index].text = text;
    _syncThread();
    emit threadChanged();
    _changed();
}

// Rows are keyed by the part and not by its position. With keys 1, 2, 3, removing the first part
// keeps the rows of 2 and 3 and changes their index from 1 and 2 to 0 and 1.
void ComposerState::_syncThread() {
    QList<QVariantMap> rows;
    for (int i = 0; i < _threadParts.size(); ++i) {
        QVariantMap row;
        row.insert(QStringLiteral("key"), _threadParts[i].key);
        row.insert(QStringLiteral("index"), i);
        row.insert(QStringLiteral("text"), _threadParts[i].text);
        row.insert(QStringLiteral("weightedLength"), text_count::xWeightedLength(_threadParts[i].text));
        rows.append(row);
    }
    _threadRows->apply(rows);
}

// ---- when ----

void ComposerState::_refreshQueueSlot() {
    if (const std::optional<Client> client = _client())
        async::spawn(_fetchQueueSlot(client->id));
}

QCoro::Task<> ComposerState::_fetchQueueSlot(QString clientId) {
    const std::optional<Client> client = _client();
    if (!client)
        co_return;
    QPointer<ComposerState> self(this);
    const OpeningRun run(this);
    Repository *repo = _state->repoProvider();
    // The client is copied into the coroutine, so the request does not depend on the composer's
    // state, which may change or vanish during the wait.
    const Client asked = *client;
    const std::optional<Instant> slot = co_await repo->nextFreeSlot(asked);
    if (!self)
        co_return;
    // An answer for a client the composer no longer shows is not its slot.
    if (!self->_shown || self->_clientId != clientId)
        co_return;
    self->_schedule->setQueueSlot(slot);
    emit self->checksChanged();
}

// ---- drafts ----

QCoro::Task<> ComposerState::_restoreDraft() {
    QPointer<ComposerState> self(this);
    const OpeningRun run(this);
    Repository *repo = _state->repoProvider();
    const QString key = draftKey();
    const std::optional<json> stored = co_await repo->loadComposerDraft(key);
    if (!self)
        co_return;
    if (!self->_shown || !stored)
        co_return;
    const std::optional<ComposerDraft> draft = ComposerDraft::fromJson(*stored);
    // A stored value that cannot be read as a draft, or is not worth offering, leaves the composer
    // as the constructor set it, without a notice.
    if (!draft || !draft->worthOffering())
        co_return;
    self->_applyDraft(*draft);
    notify(restoredText(), false);
}

void ComposerState::_applyDraft(const ComposerDraft &d) {
    const std::optional<QString> before = _clientId;
    // A draft without a client keeps the one chosen at opening.
    if (d.clientId)
        _clientId = d.clientId;
    _caption = d.caption;
    _selectedAccountIds = d.accounts;
    // Otherwise accounts that load late would replace the draft's selection with the defaults.
    _defaultsPending = false;
    for (const auto &[id, text] : d.overrides)
        setValue(_overrides, id, text);
    _overridesExpanded = !_overrides.isEmpty();
    for (const auto &[id, format] : d.igFormats)
        setValue(_igFormats, id, format);
    _threadParts.clear();
    for (const QString &part : d.thread)
        _threadParts.append({_nextKey++, part});
    _restoredDraft = true;
    const bool clientMoved = _clientId != before;
    // The texts, accounts and thread parts are complete by now, so handlers of the signals below
    // read the draft's values and not a mix of old and new.
    _syncAccountChips();
    _syncTargets();
    _syncThread();
    _media->replaceWithReady(d.media);
    if (clientMoved)
        _schedule->setQueueSlot(std::nullopt);
    _schedule->restore(d.when, d.picked);
    emit clientChanged();
    emit canChangeClientChanged();
    emit accountsChanged();
    emit selectionChanged();
    emit overridesExpandedChanged();
    emit captionChanged();
    emit threadChanged();
    emit previewChanged();
    emit checksChanged();
    emit restoredDraftChanged();
    // The slot fetched at opening was the first client's.
    if (clientMoved)
        _refreshQueueSlot();
}

void ComposerState::_saveDraftNow() {
    if (!_shown)
        return;
    // The snapshot is taken at this call, so it includes the edits made up to the moment the timer
    // fires or close() asks for the save.
    async::spawn(_state->repoProvider()->saveComposerDraft(draftKey(), snapshot()));
}

// Starting a running timer sets it back to its full delay, so a burst of typing ends in one save
// and one preview after a pause. The old preview is kept but marked stale, which facts() passes on
// to the checks.
void ComposerState::_changed() {
    if (!_shown)
        return;
    _previewStale = true;
    _draftTimer.start(draftDelay);
    _previewTimer.start(previewDelay);
    emit previewChanged();
    emit checksChanged();
}

// ---- preview ----

QString ComposerState::previewPlatform() const {
    const QStringList shown = platforms();
    // The remembered platform is not overwritten by the fallback. With "x" remembered and only
    // Instagram selected, this gives "instagram"; once an X account is selected again, it gives
    // "x".
    if (shown.isEmpty() || shown.contains(_previewPlatform))
        return _previewPlatform;
    return shown.first();
}

void ComposerState::setPreviewPlatform(const QString &platform) {
    if (platform == _previewPlatform)
        return;
    _previewPlatform = platform;
    emit previewChanged();
}

// Shows the first selected account of the platform, with its own text if it has one. Without such
// an account the map is empty.
QVariantMap ComposerState::previewAccount() const {
    const QString platform = previewPlatform();
    for (const ComposerTarget &t : _targets()) {
        if (t.account.platform != platform)
            continue;
        QVariantMap map = accountRow(t.account);
        map.insert(QStringLiteral("caption"), t.override ? *t.override : _caption);
        map.insert(QStringLiteral("igFormat"), t.igFormat.isEmpty() ? QStringLiteral("feed") : t.igFormat);
        return map;
    }
    return {};
}

QStringList ComposerState::previewThread() const { return composer::threadTexts(_threadTexts(), false); }

QCoro::Task<> ComposerState::fetchServerPreview() {
    if (!_shown || !_client() || _selectedAccountIds.isEmpty())
        co_return;
    QPointer<ComposerState> self(this);
    // Built before the wait, so the request describes the post as it is now, whatever is typed
    // while it runs.
    const json body = composer::previewBody(facts(), _media->postMedia());
    ApiClient *api = _state->apiProvider();
    const QString path = previewPath();
    json answer;
    try {
        answer = co_await api->post(path, body);
    } catch (const ApiException &) {
        if (self && self->_shown) {
            // A failed request drops the held preview, so issues from an earlier answer do not
            // linger. Other exception types are not caught here and leave it in place.
            self->_preview.reset();
            emit self->checksChanged();
        }
        co_return;
    }
    if (!self || !self->_shown)
        co_return;
    // A malformed answer throws here and leaves the held preview as it was.
    composer::PreviewResult result = composer::PreviewResult::fromJson(answer);
    self->_preview = std::move(result);
    self->_previewStale = false;
    emit self->checksChanged();
}

// ---- checks ----

QStringList ComposerState::localIssues() const { return composer::localIssues(facts()); }
QStringList ComposerState::serverIssues() const { return composer::serverIssues(facts()); }
QStringList ComposerState::issues() const {
    // One set of facts serves both lists, so they are judged at the same moment. Local issues come
    // first, which makes them the ones submitTask() reports first.
    const ComposerFacts f = facts();
    return composer::localIssues(f) + composer::serverIssues(f);
}
QStringList ComposerState::warnings() const { return composer::warnings(facts()); }
QString ComposerState::confirmation() const { return composer::confirmation(facts()); }
double ComposerState::estimatedCost() const { return composer::estimatedCost(facts()); }
QString ComposerState::messageLine() const { return composer::messageLine(facts()); }
bool ComposerState::messageIsIssue() const { return !issues().isEmpty(); }
QString ComposerState::statusLine() const { return composer::statusLine(facts()); }

QVariantList ComposerState::counters() const {
    QVariantList out;
    for (const composer::Counter &c : composer::counters(facts())) {
        QVariantMap map;
        map.insert(QStringLiteral("platform"), c.platform);
        map.insert(QStringLiteral("label"), composer::platformLabel(c.platform));
        map.insert(QStringLiteral("count"), c.count);
        map.insert(QStringLiteral("limit"), c.limit);
        // A count of 120 with a limit of 280 reads "120 / 280".
        map.insert(QStringLiteral("text"), QStringLiteral("%1 / %2").arg(c.count).arg(c.limit));
        map.insert(QStringLiteral("level"), c.level);
        map.insert(QStringLiteral("accessibleLabel"), c.accessibleLabel);
        out.append(map);
    }
    return out;
}

QString ComposerState::primaryLabel() const {
    // A running upload outranks the choice, in step with canSubmit(), which holds the button back
    // for the same time.
    if (_media->uploading())
        return QStringLiteral("Uploading…");
    switch (_schedule->choice()) {
    case ComposerWhen::queue:
        return QStringLiteral("Add to queue");
    case ComposerWhen::pick:
        return _editing ? QStringLiteral("Save") : QStringLiteral("Schedule");
    case ComposerWhen::now:
        return QStringLiteral("Post now");
    case ComposerWhen::draft:
        return QStringLiteral("Save draft");
    }
    return QString();
}

// Issues do not disable the button: submitTask() shows the first one when the person tries.
bool ComposerState::canSubmit() const { return hasClient() && !_media->uploading(); }

// ---- submit and close ----

QString ComposerState::doneLabel() const {
    // Reads the choice that was submitted, which differs from the schedule's when the post was
    // saved with "Draft".
    switch (_doneChoice) {
    case ComposerWhen::draft:
        return QStringLiteral("Saved");
    case ComposerWhen::now:
        return QStringLiteral("Publishing");
    case ComposerWhen::queue:
    case ComposerWhen::pick:
        return QStringLiteral("Scheduled");
    }
    return QString();
}

void ComposerState::_setBusy(bool busy) {
    if (busy == _busy)
        return;
    _busy = busy;
    emit busyChanged();
}

void ComposerState::submit(bool asDraft) { async::spawn(submitTask(asDraft)); }

QCoro::Task<> ComposerState::submitTask(bool asDraft) {
    const std::optional<Client> client = _client();
    // An upload still running does not hold the submit: the post goes with
    // the media that is ready (the primary button waits, the shortcut and
    // "Draft" do not).
    if (!client || _busy || !_shown)
        co_return;
    // Submitting as a draft leaves the schedule's own choice untouched and skips the issue check,
    // so an unfinished post can still be saved.
    const ComposerWhen choice = asDraft ? ComposerWhen::draft : _schedule->choice();
    if (!asDraft) {
        const QStringList found = issues();
        if (!found.isEmpty()) {
            notify(found.first(), true);
            co_return;
        }
    }
    // Set before the first wait, so a second submit, such as a repeated shortcut, stops at the
    // _busy test above.
    _setBusy(true);
    // A save still waiting would write the submitted post back as unsent.
    _draftTimer.stop();

    // Nothing waits between the checks and the filled plan, so what is sent is what was checked.
    // Edits made while the calls run do not reach it.
    SubmitPlan plan;
    plan.editing = _editing;
    plan.choice = choice;
    plan.caption = _caption;
    plan.client = *client;
    plan.media = _media->postMedia();
    for (const ComposerTarget &t : _targets()) {
        PostTarget target;
        target.accountId = t.account.id;
        target.captionOverride = t.override;
        target.options = composer::optionsFor(t, _threadTexts());
        target.status = QString::fromLatin1("pending");
        plan.targets.append(target);
    }
    plan.pickedTime = _schedule->pickedInstant();
    plan.queueSlot = _schedule->queueSlotInstant();
    plan.draftKey = draftKey();

    QPointer<ComposerState> self(this);
    Repository *repo = _state->repoProvider();
    std::optional<QString> unsaved;
    try {
        co_await runSubmit(repo, plan);
    } catch (const DbException &e) {
        // The composer stays open with its text, so nothing is lost.
        unsaved = cache_failure::message(e);
    } catch (...) {
        if (self && self->_shown)
            self->_setBusy(false);
        // Passed on after unlocking, so an unexpected error neither leaves the composer busy nor
        // goes unnoticed by the caller.
        throw;
    }
    if (unsaved) {
        if (self && self->_shown) {
            notify(*unsaved, true);
            self->_setBusy(false);
        }
        co_return;
    }
    if (!self || !self->_shown)
        co_return;
    self->_doneChoice = choice;
    // _busy stays set during the pause, so the done label can show without the post being
    // submitted twice.
    self->_done = true;
    emit self->doneChanged();
    const std::chrono::milliseconds pause =
        DesktopAppearance::instance()->reducedMotion() ? reducedCloseDelay : closeDelay;
    co_await QCoro::sleepFor(pause);
    if (!self || !self->_shown)
        co_return;
    // A handler may delete or tear down the composer during this signal, so both are tested again.
    // A composer that stays open is unlocked for another submit.
    emit self->closeRequested();
    if (self && self->_shown)
        self->_setBusy(false);
}

void ComposerState::close() {
    if (!_shown)
        return;
    if (!_editing && (!_caption.isEmpty() || _media->attachmentCount() > 0)) {
        // An active timer means the latest edit is not stored yet. It is saved here, while _shown
        // still holds, because tearDown() would stop the timer and lose it.
        if (_draftTimer.isActive()) {
            _draftTimer.stop();
            _saveDraftNow();
        }
        notify(keptText(), false);
    }
    emit closeRequested();
}

bool ComposerState::handleKey(int key, int modifiers) {
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    // One of the two modifiers is enough and others do not matter, so Ctrl+Shift+Return submits as
    // well. The result tells the caller whether the key was used.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        submit();
        return true;
    }
    return false;
}
