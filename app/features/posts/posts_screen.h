#pragma once

#include "base/instant.h"
#include "base/json.h"
#include "data/repository.h"
#include "state/list_models.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppState;
class QJSEngine;
class QQmlEngine;

enum class PostSegment { upcoming, drafts, published, failed };

namespace posts_screen {

inline constexpr int pageRows = 60;

// "upcoming", "drafts", "published", "failed"; an unknown key reads as upcoming.
QString segmentKey(PostSegment segment);
PostSegment segmentFrom(const QString &key);

// The start of the UTC hour that holds the instant one hour before `now`.
Instant upcomingFrom(Instant now);

// The cached list of a segment for a client (none: all clients).
PostQuery queryFor(PostSegment segment, const std::optional<QString> &clientId, int limit,
                   Instant now = Instant::now());

// What "Show more" asks the server for (Repository.loadMore adds the limit
// and the cursor).
json loadMoreQuery(PostSegment segment, const std::optional<QString> &clientId);

}  // namespace posts_screen

// The posts tab's state, kept for the life of the process: the chosen
// segment, the number of rows the list may show, the list itself and the
// "Show more" footer of the current segment and client.
class PostsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString segment READ segmentText WRITE setSegmentText NOTIFY segmentChanged)
    Q_PROPERTY(int limit READ limit NOTIFY limitChanged)
    Q_PROPERTY(QString clientId READ clientIdText NOTIFY clientChanged)
    Q_PROPERTY(bool showClient READ showClient NOTIFY clientChanged)
    // The one list the tab shows, whatever the segment, client or limit: a
    // new list is applied to it as row changes, so rows that stay keep their
    // place and their views.
    Q_PROPERTY(RecordListModel *posts READ postsModel CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY listChanged)
    Q_PROPERTY(int count READ count NOTIFY listChanged)
    Q_PROPERTY(bool showFooter READ showFooter NOTIFY listChanged)
    Q_PROPERTY(bool footerDone READ footerDone NOTIFY footerChanged)
    Q_PROPERTY(bool footerBusy READ footerBusy NOTIFY footerChanged)
    Q_PROPERTY(bool hasClients READ hasClients NOTIFY emptyChanged)
    // The empty state: icon, title, message and action ("add_client",
    // "new_post" or "" for none).
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY emptyChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY emptyChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyChanged)
    Q_PROPERTY(QString emptyAction READ emptyAction NOTIFY emptyChanged)

public:
    // `state` null: the application's. `clock` gives now (for the Upcoming window).
    explicit PostsScreenModel(AppState *state = nullptr, QObject *parent = nullptr);

    static PostsScreenModel *create(QQmlEngine *, QJSEngine *);

    PostSegment segment() const { return _segment; }
    void setSegment(PostSegment segment);
    QString segmentText() const { return posts_screen::segmentKey(_segment); }
    void setSegmentText(const QString &key) { setSegment(posts_screen::segmentFrom(key)); }
    int limit() const { return _limit; }
    std::optional<QString> clientId() const { return _clientId; }
    QString clientIdText() const { return _clientId.value_or(QString()); }
    bool showClient() const { return !_clientId.has_value(); }
    const PostQuery &query() const { return _query; }
    // The rows on screen, and the cached list of the query they follow.
    PostListModel *posts() const { return _rows; }
    RecordListModel *postsModel() const { return _rows; }
    PostListModel *source() const { return _posts; }
    bool loaded() const;
    int count() const;
    bool showFooter() const;
    bool footerDone() const { return _done; }
    bool footerBusy() const { return _busy; }
    std::optional<QString> footerCursor() const { return _cursor; }
    bool hasClients() const;
    QString emptyIcon() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    QString emptyAction() const;

    // "Show more": the next page from the server into the cache, and 60 rows
    // more. Any failure ends in the one error notice.
    QCoro::Task<> more();
    Q_INVOKABLE QCoro::QmlTask showMore();
    // Pull to refresh: a full sync; completes when it has run.
    Q_INVOKABLE QCoro::QmlTask refresh();
    // Builds the list's query again (the Upcoming window moves with the clock).
    Q_INVOKABLE void rebuild() { _requery(); }

signals:
    void segmentChanged();
    void limitChanged();
    void clientChanged();
    void listChanged();
    void footerChanged();
    void emptyChanged();

private:
    QCoro::Task<QVariant> _moreValue();
    QCoro::Task<QVariant> _refreshValue();
    // The next cursor of "Show more"; a failure of any kind sets `failed`.
    QCoro::Task<std::optional<QString>> _fetch(json query, QString cursor, bool *failed);
    void _onClient();
    void _resetLimit();
    void _requery(bool keepRows = false);
    void _show(PostListModel *next);
    void _follow();
    void _sync();
    void _onList();
    void _resetFooter();

    AppState *_state;
    PostSegment _segment = PostSegment::upcoming;
    int _limit = posts_screen::pageRows;
    std::optional<QString> _clientId;
    PostQuery _query;
    PostListModel *_posts = nullptr;           // the provider's list of `_query`
    PostListModel *_rows = nullptr;            // what the tab shows, following `_posts`
    int _shownLimit = posts_screen::pageRows;  // the limit of `_posts`' query
    bool _syncQueued = false;
    QList<QMetaObject::Connection> _sourceWatch;
    QMetaObject::Connection _nextWatch;

    // The footer of this segment and client.
    std::optional<QString> _cursor;
    bool _done = false;
    bool _busy = false;
    bool _footerShown = false;
    quint64 _footer = 0;  // bumped whenever a fresh footer takes over
};
