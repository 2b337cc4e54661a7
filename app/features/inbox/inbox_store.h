#pragma once

#include "features/inbox/inbox_thread.h"
#include "state/async_value.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AppState;

// Open threads per label key ("all" when the server sends it).
using InboxCounts = QMap<QString, int>;
using InboxThreadsEntry = AsyncOf<QList<InboxThread>>;
using InboxCountsEntry = AsyncOf<InboxCounts>;
using ThreadEntry = AsyncOf<json>;

// What the inbox keeps for the life of the application state: the chosen tab
// and label pill, and the thread lists, counts and threads loaded from the
// server. Nothing of it is cached on disk.
class InboxStore : public QObject {
    Q_OBJECT
public:
    static constexpr int listLimit = 200;

    // The store of `state`, made on first use and kept with it.
    static InboxStore *of(AppState *state);

    // `_inboxStatusProvider`: "open" or "handled".
    QString status() const { return _status; }
    void setStatus(const QString &status);
    // `_inboxLabelProvider`: "all" or a label.
    QString label() const { return _label; }
    void setLabel(const QString &label);

    // `inboxProvider`. An entry made stale by refreshInbox() loads again here.
    std::shared_ptr<InboxThreadsEntry> inboxProvider(const InboxQuery &query);
    // `inboxCountsProvider`, by client (none: every client).
    std::shared_ptr<InboxCountsEntry> inboxCountsProvider(const std::optional<QString> &clientId);
    // `_threadProvider`: the thread object with its messages.
    std::shared_ptr<ThreadEntry> threadProvider(const QString &id);
    void invalidateThread(const QString &id) { _threads.invalidate(id); }

    // Every thread list and counts map is fetched again when next asked
    // for; watchers hear `refreshed` and ask again.
    void refreshInbox();

    // Asks the server to fetch new comments and messages; the number it found.
    QCoro::Task<int> requestSync(std::optional<QString> clientId);

    // The requests, as sent through the ApiClient.
    static json listQuery(const InboxQuery &query);
    static json countsQuery(const std::optional<QString> &clientId);
    static json syncBody(const std::optional<QString> &clientId);
    static QList<InboxThread> threadsFrom(const json &answer);
    static InboxCounts countsFrom(const json &answer);

signals:
    void statusChanged();
    void labelChanged();
    void refreshed();

private:
    explicit InboxStore(AppState *state);

    QPointer<AppState> _state;
    QString _status = QStringLiteral("open");
    QString _label = QStringLiteral("all");
    AsyncFamily<InboxQuery, QList<InboxThread>> _lists;
    AsyncFamily<QString, InboxCounts> _counts;
    AsyncFamily<QString, json> _threads;
    // The refresh each entry was last loaded for; an older one is stale.
    quint64 _refreshes = 0;
    QHash<InboxQuery, quint64> _listLoadedAt;
    QHash<QString, quint64> _countsLoadedAt;
};
