/*
 * Turns the store's threads and counts for the current client, status and label into the rows,
 * pills, banners and empty texts that QML shows. _bind picks the list and counts for the current
 * query and follows their signals; a change in the list goes through _onList to _rebuildRows.
 * Status and label live in the store, so the setters only pass them on and the store's signals
 * bring the change back. A refresh takes the same route: the store announces it and _bind asks for
 * its entries again. A sync ends in such a refresh.
 */
#include "features/inbox/inbox_screen_state.h"

#include "base/async.h"
#include "base/logging.h"
#include "core/widgets/call_and_notify.h"
#include "core/widgets/feedback.h"
#include "data/api/live_events.h"
#include "data/repository.h"
#include "state/client_scope.h"
#include "state/providers.h"

namespace {

// A thread's client, none when it names none.
std::optional<QString> clientOf(const InboxThread &thread) {
    // An unreadable client id counts as none here, so the scope check in _rebuildRows gets a value
    // instead of an exception. When rows show their client, _rebuildRows has already read the id
    // by itself and such a thread is gone before this is called.
    try {
        return thread.clientId();
    } catch (const models::ModelError &) {
        return std::nullopt;
    }
}

}  // namespace

// ---- InboxThreadRows ----

QList<QByteArray> InboxThreadRows::roles() {
    // The row builder below walks this same list, so a value's place in row.values matches its
    // role. A role added here also needs a value in describe().
    return {"threadId", "kind", "author", "initial", "text", "when", "label", "meta", "accessibleName"};
}

InboxThreadRows::InboxThreadRows(Texts texts, QObject *parent)
    : RecordRows<InboxThread>(
          roles(),
          [texts = std::move(texts)](const InboxThread &thread) {
              const QVariantMap map = texts(thread);
              Row row;
              // "id" is not a role: it is the row's key, and describe() fills it with the same
              // value as threadId.
              row.id = map.value(QStringLiteral("id")).toString();
              QByteArray fingerprint;
              for (const QByteArray &role : roles()) {
                  const QVariant value = map.value(QString::fromLatin1(role));
                  row.values.append(value);
                  // The separator keeps neighbouring values apart: "ab" and "c" would otherwise
                  // give the same fingerprint as "a" and "bc", and the two rows could not be told
                  // apart by it.
                  fingerprint += value.toString().toUtf8() + '\x1f';
              }
              row.fingerprint = fingerprint;
              return row;
          },
          true, parent) {}

// ---- InboxPillRows ----

InboxPillRows::InboxPillRows(QObject *parent)
    : RecordRows<QVariantMap>(
          {"key", "text", "accessibleName", "selected"},
          [](const QVariantMap &pill) {
              Row row;
              row.id = pill.value(QStringLiteral("key")).toString();
              // The order must match the role names given to the base class above. The bool
              // `selected` enters the fingerprint as "true" or "false", so moving the selection
              // changes two fingerprints while the keys stay the same.
              for (const char *role : {"key", "text", "accessibleName", "selected"}) {
                  const QVariant value = pill.value(QString::fromLatin1(role));
                  row.values.append(value);
                  row.fingerprint += value.toString().toUtf8() + '\x1f';
              }
              return row;
          },
          true, parent) {}

// ---- InboxScreenState ----

InboxScreenState::InboxScreenState(QObject *parent) : QObject(parent), _state(AppState::instance()) {
    // The store is null when there is no app state. The two row models are still made, since QML
    // holds them as constants, but nothing is connected and status and label fall back to "open"
    // and "all".
    _store = InboxStore::of(_state);
    _rows = new InboxThreadRows(
        [this](const InboxThread &thread) {
            // describe() and clientId() can throw, but _rebuildRows tries both on each thread
            // before it hands it to the model, so only readable threads get this far.
            return describe(thread, _showClient, _showClient ? _clientName(thread.clientId()) : QString(),
                            _labelledAt);
        },
        this);
    _pillRows = new InboxPillRows(this);
    _relabel.setInterval(relabelMs);
    connect(this, &InboxScreenState::pillsChanged, this, &InboxScreenState::_updatePills);
    connect(this, &InboxScreenState::labelChanged, this, &InboxScreenState::_updatePills);
    _updatePills();
    if (!_store)
        return;
    // The status also decides the empty texts and whether the pills carry counts, so those are
    // announced along with it before _bind moves on to the other list.
    connect(_store, &InboxStore::statusChanged, this, [this] {
        emit statusChanged();
        emit emptyChanged();
        emit pillsChanged();
        _bind();
    });
    connect(_store, &InboxStore::labelChanged, this, [this] {
        emit labelChanged();
        _bind();
    });
    connect(_store, &InboxStore::refreshed, this, &InboxScreenState::_bind);
    // Banners and hasInstagram are narrowed to the selected client, so they change with it even
    // when the thread list does not.
    connect(_state->selectedClientIdProvider(), &SelectedClientNotifier::changed, this, [this] {
        _bind();
        emit accountsChanged();
        emit emptyChanged();
    });
    // A client login's own client is known only once the person is.
    connect(_state->meProvider(), &MeNotifier::valueChanged, this, [this] {
        _bind();
        emit accountsChanged();
        emit emptyChanged();
    });
    connect(_state->liveProvider(), &LiveEvents::event, this, &InboxScreenState::_onLive);

    // Connects one slot to the ways an item model reports a change: rows inserted, removed or
    // moved, data changed in place, and a full reset.
    auto watch = [this](QAbstractItemModel *model, auto slot) {
        connect(model, &QAbstractItemModel::rowsInserted, this, slot);
        connect(model, &QAbstractItemModel::rowsRemoved, this, slot);
        connect(model, &QAbstractItemModel::rowsMoved, this, slot);
        connect(model, &QAbstractItemModel::dataChanged, this, slot);
        connect(model, &QAbstractItemModel::modelReset, this, slot);
    };
    watch(_state->accountsProvider(), [this] {
        emit accountsChanged();
        emit emptyChanged();
    });
    // Rows name their client, and the clients may load or be renamed after the threads have
    // arrived.
    watch(_state->clientsProvider(), [this] { _rebuildRows(); });

    connect(&_relabel, &QTimer::timeout, this, &InboxScreenState::_rebuildRows);
    _relabel.start();
    // Comes last, when the connections and the row models it relies on are in place, and fetches
    // the first list and counts.
    _bind();
}

InboxScreenState::~InboxScreenState() = default;

QString InboxScreenState::status() const { return _store ? _store->status() : QStringLiteral("open"); }

void InboxScreenState::setStatus(const QString &status) {
    if (_store)
        _store->setStatus(status);
}

QString InboxScreenState::label() const { return _store ? _store->label() : QStringLiteral("all"); }

void InboxScreenState::setLabel(const QString &label) {
    if (_store)
        _store->setLabel(label);
}

InboxQuery InboxScreenState::query() const {
    InboxQuery q;
    q.clientId = client_scope::requestClient(_state);
    q.label = label();
    q.status = status();
    return q;
}

// Safe to call repeatedly: it swaps connections only when the store hands out a different entry.
// Asking the store is also what starts a reload after a refresh, so this has to run on `refreshed`
// even though the query is unchanged.
void InboxScreenState::_bind() {
    if (!_store)
        return;
    const InboxQuery q = query();
    std::shared_ptr<InboxThreadsEntry> list = _store->inboxProvider(q);
    std::shared_ptr<InboxCountsEntry> counts = _store->inboxCountsProvider(q.clientId);
    // The same entry keeps its connections; connecting again would run _onList twice for each
    // signal. A replaced entry is disconnected first, or a late answer for the former query would
    // still rebuild this screen's rows.
    if (list != _list) {
        if (_list)
            disconnect(_list.get(), nullptr, this, nullptr);
        _list = list;
        for (auto signal : {&AsyncValue::valueChanged, &AsyncValue::loadingChanged, &AsyncValue::errorChanged})
            connect(_list.get(), signal, this, &InboxScreenState::_onList);
    }
    if (counts != _counts) {
        if (_counts)
            disconnect(_counts.get(), nullptr, this, nullptr);
        _counts = counts;
        connect(_counts.get(), &AsyncValue::valueChanged, this, &InboxScreenState::pillsChanged);
        // The new entry may already hold counts and then has no change to report, so the pills are
        // recomputed now.
        emit pillsChanged();
    }
    // Without a client in the query the list can mix clients, so each row names its own. This is
    // set before _onList because the row builder reads _showClient.
    const bool showClient = !q.clientId.has_value();
    _showClient = showClient;
    _onList();
}

void InboxScreenState::_onList() {
    // The rows come before the signal: phase() is read on listChanged and tells "empty" from
    // "threads" by the row count.
    _rebuildRows();
    emit listChanged();
}

void InboxScreenState::_rebuildRows() {
    // Out of view the old time is kept, so rebuilding unchanged threads gives the same "when"
    // texts and the same fingerprints.
    if (_shown)
        _labelledAt = QDateTime::currentDateTime();
    const QList<InboxThread> *threads = _list ? _list->data() : nullptr;
    // A failed reload shows its error state, not the rows it had.
    const bool failed = _list && !_list->error().isEmpty() && !_list->loading();
    // Covers a list that has not loaded yet as well as a failed one. While a failed list is being
    // loaded again, `failed` is false and the rows it had come back.
    if (!threads || failed) {
        _rows->setItems({});
        return;
    }
    // A thread the list cannot read is left out rather than breaking the list.
    QList<InboxThread> readable;
    readable.reserve(threads->size());
    for (const InboxThread &thread : *threads) {
        try {
            // A trial run whose result is dropped: it makes the same reads as the row builder, so
            // a field that throws is caught here, for this one thread. The client id is tried
            // separately because describe() does not read it.
            describe(thread, false, QString());
            if (_showClient)
                thread.clientId();
            // Another client's thread in a client login's answer is not shown.
            if (!client_scope::shows(_state, clientOf(thread)))
                continue;
            readable.append(thread);
        } catch (const models::ModelError &e) {
            qCWarning(lcScreens).noquote() << "Inbox thread left out:" << e.what();
        }
    }
    _rows->setItems(readable);
}

void InboxScreenState::setShown(bool shown) {
    if (_shown == shown)
        return;
    _shown = shown;
    // Coming back starts a full interval and rebuilds at once, so times that stood still catch up
    // without waiting for the timer. Without a store there are no threads to relabel and the timer
    // stays off.
    if (shown) {
        if (_store)
            _relabel.start();
        _rebuildRows();
    } else {
        _relabel.stop();
    }
    emit shownChanged();
}

QString InboxScreenState::phase() const {
    if (!_list)
        return QStringLiteral("loading");
    // An error counts only once loading has ended. A list with rows whose reload fails goes to
    // "failed"; when it is retried it shows "threads" again, and a first load without a value
    // stays "loading". A list whose threads were all left out as unreadable or out of scope is
    // "empty".
    if (_list->hasValue() && (_list->error().isEmpty() || _list->loading()))
        return _rows->count() == 0 ? QStringLiteral("empty") : QStringLiteral("threads");
    if (_list->loading())
        return QStringLiteral("loading");
    return QStringLiteral("failed");
}

QString InboxScreenState::errorMessage() const {
    if (_list && !_list->error().isEmpty())
        return _list->error();
    return QStringLiteral("Check your connection and try again.");
}

QVariantList InboxScreenState::pills() const {
    const InboxCounts *counts = _counts ? _counts->data() : nullptr;
    // The counts are worded as work to do, so they are left off under the other status, and also
    // until they have loaded.
    const bool withCounts = status() == QLatin1String("open") && counts;
    QVariantList pills;
    for (const QString &key : inbox::filterKeys()) {
        const QString name = key == QLatin1String("all") ? QStringLiteral("All") : inbox::labelName(key);
        QVariantMap pill;
        pill.insert(QStringLiteral("key"), key);
        pill.insert(QStringLiteral("name"), name);
        QString text = name;
        QString accessible = name;
        if (withCounts && counts->contains(key)) {
            const int count = counts->value(key);
            pill.insert(QStringLiteral("count"), count);
            // A zero is spoken but not drawn: "All" with 3 reads "All  3" and is announced as
            // "All, 3 to do", with 0 it reads "All" and is announced as "All, 0 to do". A key that
            // is absent from the counts gets no number in either.
            if (count != 0)
                text += QStringLiteral("  ") + QString::number(count);
            accessible += QStringLiteral(", %1 to do").arg(count);
        }
        pill.insert(QStringLiteral("selected"), key == label());
        pill.insert(QStringLiteral("text"), text);
        pill.insert(QStringLiteral("accessibleName"), accessible);
        pills.append(pill);
    }
    return pills;
}

void InboxScreenState::_updatePills() {
    QList<QVariantMap> rows;
    for (const QVariant &pill : pills())
        rows.append(pill.toMap());
    _pillRows->setItems(rows);
}

QList<Account> InboxScreenState::_instagramAccounts() const {
    QList<Account> accounts;
    if (!_state)
        return accounts;
    // No client means no narrowing: connected Instagram accounts of any client are taken.
    const std::optional<QString> client = client_scope::requestClient(_state);
    for (const Account &a : _state->accountsProvider()->items()) {
        if (a.platform != QLatin1String("instagram") || a.status == QLatin1String("disconnected"))
            continue;
        if (client && a.clientId != *client)
            continue;
        accounts.append(a);
    }
    return accounts;
}

QVariantList InboxScreenState::banners() const {
    QVariantList banners;
    for (const Account &a : _instagramAccounts()) {
        // Only these two inbox states raise a banner. The account's own detail text is preferred,
        // and the general sentence stands in when it is empty.
        if (a.inboxStatus != QLatin1String("needs_permission") && a.inboxStatus != QLatin1String("error"))
            continue;
        QVariantMap banner;
        banner.insert(QStringLiteral("message"),
                      a.inboxDetail.isEmpty() ? QStringLiteral("The inbox for @%1 needs attention.").arg(a.handle)
                                              : QStringLiteral("@%1: %2").arg(a.handle, a.inboxDetail));
        banner.insert(QStringLiteral("clientId"), a.clientId);
        banner.insert(QStringLiteral("route"), QStringLiteral("/settings/clients/") + a.clientId);
        banners.append(banner);
    }
    return banners;
}

bool InboxScreenState::hasInstagram() const { return !_instagramAccounts().isEmpty(); }

QString InboxScreenState::emptyTitle() const {
    return status() == QLatin1String("handled") ? QStringLiteral("Nothing handled yet") : QStringLiteral("All sorted.");
}

QString InboxScreenState::emptyMessage() const {
    // A missing account outranks the status, because neither of the other texts would explain why
    // nothing arrives.
    if (!hasInstagram())
        return QStringLiteral("Connect an Instagram account to see its comments and messages here.");
    return status() == QLatin1String("handled")
               ? QStringLiteral("Replies and anything you mark handled show up here.")
               : QStringLiteral("New comments and DMs land here, already labelled. We check every few minutes.");
}

// An id that is not among the loaded clients gives an empty name, which describe() then leaves out
// of the row.
QString InboxScreenState::_clientName(const QString &clientId) const {
    if (!_state)
        return QString();
    for (const Client &c : _state->clientsProvider()->items())
        if (c.id == clientId)
            return c.name;
    return QString();
}

QVariantMap InboxScreenState::describe(const InboxThread &thread, bool showClient, const QString &clientName,
                                       const QDateTime &now) {
    // The getters read the thread's JSON and may throw, so a caller gets either a complete row or
    // models::ModelError, not a half-filled map.
    const QString author = thread.author();
    const QString text = thread.text();
    const QString label = thread.label();
    const bool dm = thread.isDm();
    const QString when = inbox::when(thread.at(), now);
    // Builds up in steps: a hidden comment to the account "shop" of the client "Acme" gives
    // "Comment to @shop · Acme · hidden". The client part needs both showClient and a known name.
    QString meta =
        (dm ? QStringLiteral("DM") : QStringLiteral("Comment")) + QStringLiteral(" to @") + thread.accountHandle();
    if (showClient && !clientName.isEmpty())
        meta += QStringLiteral(" · ") + clientName;
    if (thread.hidden())
        meta += QStringLiteral(" · hidden");

    QVariantMap row;
    row.insert(QStringLiteral("id"), thread.id());
    row.insert(QStringLiteral("threadId"), thread.id());
    row.insert(QStringLiteral("kind"), thread.kind());
    row.insert(QStringLiteral("author"), author);
    row.insert(QStringLiteral("initial"), author.left(1).toUpper());
    row.insert(QStringLiteral("text"), text.isEmpty() ? QStringLiteral("(no text)") : text);
    row.insert(QStringLiteral("when"), when);
    row.insert(QStringLiteral("label"), label);
    row.insert(QStringLiteral("meta"), meta);
    row.insert(QStringLiteral("accessibleName"), (dm ? QStringLiteral("Message") : QStringLiteral("Comment")) +
                                                     QStringLiteral(" from ") + author + QStringLiteral(", ") +
                                                     inbox::labelName(label) + QStringLiteral(", ") + when +
                                                     QStringLiteral(": ") + text);
    return row;
}

void InboxScreenState::refresh() {
    if (_store)
        _store->refreshInbox();
}

// Loads nothing itself: refresh() raises the store's refresh count, and the signal that follows
// leads back to _bind.
void InboxScreenState::_onLive(const LiveEvent &event) {
    if (event.name == QLatin1String("inbox.updated") || event.name == QLatin1String("resync"))
        refresh();
}

void InboxScreenState::_setSyncing(bool syncing) {
    if (_syncing == syncing)
        return;
    _syncing = syncing;
    emit syncingChanged();
}

void InboxScreenState::sync() { async::spawn(syncTask()); }

namespace {

// Holds a guarded pointer instead of running as a member, and wraps the sync in a task with an
// empty result for QML to wait on.
QCoro::Task<QVariant> syncOf(QPointer<InboxScreenState> screen) {
    if (screen)
        co_await screen->syncTask();
    co_return QVariant();
}

}  // namespace

QCoro::QmlTask InboxScreenState::syncNow() {
    const QPointer<InboxScreenState> self(this);
    return syncOf(self);
}

QCoro::Task<> InboxScreenState::syncTask() {
    // A second call during a sync ends at once, without waiting for the first and without a
    // notice.
    if (_syncing || !_store)
        co_return;
    _setSyncing(true);
    // Screen, store and app state can each be destroyed during the wait. These guarded copies live
    // in the coroutine, and after the co_await the code uses them instead of the members.
    QPointer<InboxScreenState> self(this);
    QPointer<InboxStore> store = _store;
    QPointer<AppState> state = _state;
    const std::optional<QString> clientId = query().clientId;
    try {
        QCoro::Task<int> call = store->requestSync(clientId);
        // An empty result skips the refresh, the repository sync and the notice, but still reaches
        // the end, where syncing is switched off.
        const std::optional<int> found = co_await callAndNotify(self, std::move(call));
        // Refreshing needs only the store, so other users of it see the new threads even if this
        // screen has closed meanwhile.
        if (found && store)
            store->refreshInbox();
        if (found && state)
            async::spawn(state->repoProvider()->syncAll());
        if (found && self) {
            // A result of 3 shows "3 new" and 0 shows "Up to date".
            const QString notice =
                *found != 0 ? QString::number(*found) + QString::fromLatin1(" new") : QString::fromLatin1("Up to date");
            Feedback::instance()->showNotice(notice);
        }
    } catch (...) {
        // Not ours to handle, but the spinner still ends.
        if (self)
            self->_setSyncing(false);
        throw;
    }
    if (self)
        self->_setSyncing(false);
}
