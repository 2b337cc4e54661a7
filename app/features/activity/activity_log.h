#pragma once

#include "data/models.h"
#include "state/list_models.h"
#include "state/started_by_qml.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class AppState;
struct LiveEvent;

// The log's rows in day-group order. Roles: id, dayHeader, groupStart,
// groupEnd, indexInGroup, summary, failed, icon, system, clientColor ("" when
// the client is unknown), meta, accessibleLabel.
class ActivityRowsModel : public RecordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ActivityLog")
    // An older page is loading below the last row.
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
public:
    explicit ActivityRowsModel(QObject *parent = nullptr);
    void show(const QList<ActivityEntry> &entries, const QList<Client> &clients, const QDate &today);
    bool loadingMore() const { return _loadingMore; }
    void setLoadingMore(bool loading);

signals:
    void loadingMoreChanged();

private:
    bool _loadingMore = false;
};

// The activity screen's state: the entries loaded so far, paging, filters,
// search and the newest entries announced by the server. QML makes one per
// screen; it works against the application state (tests hand it theirs).
class ActivityLog : public QObject, public StartedByQml {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(ActivityRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY entriesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool exhausted READ exhausted NOTIFY pagingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString actionFilter READ actionFilter WRITE setActionFilter NOTIFY filtersChanged)
    Q_PROPERTY(QString actorFilter READ actorFilter WRITE setActorFilter NOTIFY filtersChanged)
    Q_PROPERTY(bool filterActive READ filterActive NOTIFY filtersChanged)
    Q_PROPERTY(QString actionChip READ actionChip NOTIFY filtersChanged)
    Q_PROPERTY(QString actorChip READ actorChip NOTIFY filtersChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    // [{key, label}] in the filter sheet's order.
    Q_PROPERTY(QVariantList actionOptions READ actionOptions CONSTANT)
    Q_PROPERTY(QVariantList actorOptions READ actorOptions CONSTANT)

public:
    static inline int searchDebounceMs = 350;
    // Scrolling this close to the end loads the next page.
    static constexpr double loadAheadPixels = 600;

    explicit ActivityLog(QObject *parent = nullptr);
    ~ActivityLog() override;

    // Starts against `state` (subscriptions, first page). QML-made logs start
    // with the application's state once their properties are set.
    void start(AppState *state) override;

    ActivityRowsModel *rows() const { return _rows; }
    int count() const { return int(_entries.size()); }
    const QList<ActivityEntry> &entries() const { return _entries; }
    std::optional<qint64> nextBeforeId() const { return _nextBeforeId; }
    bool loading() const { return _loading; }
    bool exhausted() const { return _exhausted; }
    QString error() const { return _error; }
    QString actionFilter() const { return _actionFilter; }
    QString actorFilter() const { return _actorFilter; }
    // Choosing in the filter sheet; the reload follows when it closes.
    void setActionFilter(const QString &key);
    void setActorFilter(const QString &key);
    bool filterActive() const;
    QString actionChip() const;
    QString actorChip() const;
    QString searchText() const { return _searchText; }
    QVariantList actionOptions() const;
    QVariantList actorOptions() const;

    // The query of a first page, with the selected client of this moment.
    json query(int limit) const;

    // The next older page; nothing while one loads or, unless forced, once
    // the server has given no cursor.
    QCoro::Task<> load(bool force = false);
    // Starts again from the first page with the current query. Asked for
    // while a page loads, it lets that page's answer go and the newest query
    // is loaded as soon as the running request is done.
    QCoro::Task<> reload();
    // Adds the entries newer than the first one shown.
    QCoro::Task<> refreshTop();

    // From QML.
    Q_INVOKABLE void reloadNow();
    // Each edit of the search field; the search follows after a pause.
    Q_INVOKABLE void editSearch(const QString &text);
    Q_INVOKABLE void scrolled(double pixels, double maxExtent);
    Q_INVOKABLE void clearActionFilter();
    Q_INVOKABLE void clearActorFilter();
    // The details sheet of the row: summary, rows [{label, value}],
    // changeKind ("none", "blocks", "json"), changeHeading, blocks [{key,
    // before, after}], json.
    Q_INVOKABLE QVariantMap details(int row) const;

signals:
    void entriesChanged();
    void loadingChanged();
    void pagingChanged();
    void errorChanged();
    void filtersChanged();
    void searchTextChanged();

private:
    void _onLive(const LiveEvent &event);
    void _keepShown(QList<ActivityEntry> &into, ActivityEntry entry) const;
    void _showRows();
    void _setLoading(bool loading);
    void _setError(const QString &error);
    void _clear();
    const ActivityEntry *_entryAtRow(int row) const;

    QPointer<AppState> _state;
    ActivityRowsModel *_rows;
    QList<ActivityEntry> _entries;
    std::optional<qint64> _nextBeforeId;
    bool _loading = false;
    bool _exhausted = false;
    QString _error;
    QString _actionFilter = QStringLiteral("all");
    QString _actorFilter = QStringLiteral("any");
    QString _searchText;
    QString _pendingSearch;
    // The client the requests were last limited to.
    std::optional<QString> _scope;
    QTimer _searchDebounce;
    // Bumped by every reload; an answer to an older query is dropped.
    quint64 _generation = 0;
};
