/*
 * Keeps the inbox's lists, counts and single threads, one entry per query, client or thread id,
 * and loads them from the /api/inbox endpoints. Freshness rests on a counter: refreshInbox raises
 * it and emits a signal, and a list or counts entry reloads when it is next asked for with an
 * older number on record. Users must therefore ask for their entries again on `refreshed`. Single
 * threads stand outside this counter. Status and label are kept here too, shared by the users of
 * one store.
 */
#include "features/inbox/inbox_store.h"

#include "data/api/api_client.h"
#include "data/models.h"
#include "state/providers.h"

#include <algorithm>
#include <cmath>

namespace {

// Counts are kept per client id; no client id is ever empty.
QString countsKey(const std::optional<QString> &clientId) { return clientId.value_or(QString()); }

// Reverses countsKey, so the loader gets back the client id, or none for the counts of all
// clients.
std::optional<QString> clientOfKey(const QString &key) {
    return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
}

// Throws instead of returning null, so a load without an app state fails with the code
// "signed_out" and no caller has to check the pointer.
ApiClient *apiOf(const QPointer<AppState> &state) {
    if (!state)
        throw ApiException(0, QStringLiteral("signed_out"), QStringLiteral("Not signed in."));
    return state->apiProvider();
}

// The query is taken by value: it then lives in the coroutine across the wait, where a reference
// could outlast what it points to. The other fetches do the same.
QCoro::Task<QList<InboxThread>> fetchThreads(ApiClient *api, InboxQuery query) {
    const json params = InboxStore::listQuery(query);
    const QString path = QString::fromLatin1("/api/inbox");
    const json answer = co_await api->get(path, params);
    co_return InboxStore::threadsFrom(answer);
}

QCoro::Task<InboxCounts> fetchCounts(ApiClient *api, std::optional<QString> clientId) {
    const json params = InboxStore::countsQuery(clientId);
    const QString path = QString::fromLatin1("/api/inbox/counts");
    const json answer = co_await api->get(path, params);
    co_return InboxStore::countsFrom(answer);
}

QCoro::Task<json> fetchThread(ApiClient *api, QString id) {
    const QString path = QString::fromLatin1("/api/inbox/") + id;
    json answer = co_await api->get(path);
    co_return answer;
}

}  // namespace

// The store is a direct child of the app state. That makes it one store per state, found again by
// the child lookup, and it is deleted along with its parent.
InboxStore *InboxStore::of(AppState *state) {
    if (!state)
        return nullptr;
    if (auto *store = state->findChild<InboxStore *>(QString(), Qt::FindDirectChildrenOnly))
        return store;
    return new InboxStore(state);
}

InboxStore::InboxStore(AppState *state)
    : QObject(state), _state(state),
      _lists([this](InboxQuery query) { return fetchThreads(apiOf(_state), std::move(query)); }),
      _counts([this](QString key) { return fetchCounts(apiOf(_state), clientOfKey(key)); }),
      _threads([this](QString id) { return fetchThread(apiOf(_state), std::move(id)); }, AsyncRetention::keepForProcess,
               [](const json &thread) { return state_detail::jsonToVariant(thread, state_detail::WholeNull::null); }) {}

void InboxStore::setStatus(const QString &status) {
    if (status == _status)
        return;
    _status = status;
    emit statusChanged();
}

void InboxStore::setLabel(const QString &label) {
    if (label == _label)
        return;
    _label = label;
    emit labelChanged();
}

std::shared_ptr<InboxThreadsEntry> InboxStore::inboxProvider(const InboxQuery &query) {
    // Has to be read before the insert below, which makes every query known. A query seen for the
    // first time is not reloaded here. One recorded at 4 when the counter stands at 6 reloads once
    // and is recorded at 6, so further calls leave it alone until the next refresh.
    const bool known = _listLoadedAt.contains(query);
    std::shared_ptr<InboxThreadsEntry> entry = _lists.get(query);
    if (known && _listLoadedAt.value(query) != _refreshes)
        entry->reload();
    _listLoadedAt.insert(query, _refreshes);
    return entry;
}

std::shared_ptr<InboxCountsEntry> InboxStore::inboxCountsProvider(const std::optional<QString> &clientId) {
    const QString key = countsKey(clientId);
    const bool known = _countsLoadedAt.contains(key);
    std::shared_ptr<InboxCountsEntry> entry = _counts.get(key);
    // The same rule as for the lists, with a record of its own: fetching a list does not mark its
    // client's counts as fresh.
    if (known && _countsLoadedAt.value(key) != _refreshes)
        entry->reload();
    _countsLoadedAt.insert(key, _refreshes);
    return entry;
}

std::shared_ptr<ThreadEntry> InboxStore::threadProvider(const QString &id) { return _threads.get(id); }

void InboxStore::refreshInbox() {
    // The counter goes up before the signal, because a slot may ask for its entries straight away
    // and they are compared with the new number.
    ++_refreshes;
    emit refreshed();
}

QCoro::Task<int> InboxStore::requestSync(std::optional<QString> clientId) {
    ApiClient *api = apiOf(_state);
    const json body = syncBody(clientId);
    const QString path = QString::fromLatin1("/api/inbox/sync");
    const json answer = co_await api->post(path, body);
    // An answer that is no object, or has no number under "new", counts as 0, which the screen
    // reports as "Up to date". A number is read as a double and cut to a whole one, so 3.0 gives
    // 3.
    const auto found = answer.is_object() ? answer.find("new") : answer.end();
    if (answer.is_object() && found != answer.end() && found->is_number())
        co_return int(found->get<double>());
    co_return 0;
}

json InboxStore::listQuery(const InboxQuery &query) {
    json q = json::object();
    if (query.clientId)
        q["client_id"] = query.clientId->toStdString();
    q["status"] = query.status.toStdString();
    // "all" is not sent as a label: it becomes an array of label names, while a single pill sends
    // one string.
    if (query.label == QLatin1String("all")) {
        json labels = json::array();
        // Spam is only listed under its own pill.
        for (const QString &label : inbox::allLabels())
            labels.push_back(label.toStdString());
        q["label"] = labels;
    } else {
        q["label"] = query.label.toStdString();
    }
    q["limit"] = std::to_string(listLimit);
    return q;
}

json InboxStore::countsQuery(const std::optional<QString> &clientId) {
    json q = json::object();
    if (clientId)
        q["client_id"] = clientId->toStdString();
    return q;
}

json InboxStore::syncBody(const std::optional<QString> &clientId) {
    json body = json::object();
    if (clientId)
        body["client_id"] = clientId->toStdString();
    return body;
}

QList<InboxThread> InboxStore::threadsFrom(const json &answer) {
    // The shape is checked strictly here: a missing list, or an item that is not an object, fails
    // the whole load. Bad fields inside a thread object pass, and the screen drops just that
    // thread when it builds its rows.
    if (!answer.is_object() || !answer.contains("items") || !answer["items"].is_array())
        throw models::ModelError(models::ModelError::Kind::Type, "inbox: \"items\" must be a list");
    QList<InboxThread> threads;
    // The list is asked for with a limit; an answer that holds more shows the first ones only.
    const json &items = answer["items"];
    // Capped at the limit, so an overlong answer reserves no more than is kept.
    threads.reserve(qsizetype(std::min<std::size_t>(items.size(), listLimit)));
    for (const json &item : items) {
        // Items past the limit are not looked at, so a malformed one there does not fail the load.
        if (threads.size() == listLimit)
            break;
        if (!item.is_object())
            throw models::ModelError(models::ModelError::Kind::Type, "inbox: a thread must be an object");
        threads.append(InboxThread{item});
    }
    return threads;
}

InboxCounts InboxStore::countsFrom(const json &answer) {
    if (!answer.is_object())
        throw models::ModelError(models::ModelError::Kind::Type, "inbox counts must be an object");
    InboxCounts counts;
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        // One value that is not a number rejects the whole answer, so the pills do not show a
        // partial set of counts.
        if (!it->is_number())
            throw models::ModelError(models::ModelError::Kind::Type, "inbox counts must be numbers");
        // Cuts toward zero, so 2.9 counts as 2.
        counts.insert(QString::fromStdString(it.key()), int(std::trunc(it->get<double>())));
    }
    return counts;
}
