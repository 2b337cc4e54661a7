#pragma once

#include "data/models.h"
#include "state/json_variant.h"
#include "state/stream_state.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Watch;

// Role values of a row that are made only when a view first reads them, then
// kept: a list of thousands of records converts only the rows shown.
class LazyRoles {
public:
    virtual ~LazyRoles() = default;
    // The value of role `k` (counted from 0 in the model's role order).
    QVariant value(int k) const;

protected:
    virtual QVariant make(int k) const = 0;

private:
    mutable QHash<int, QVariant> _made;  // touched on the model's thread only
};

// A list of records as QML shows it. Each new list is applied as row
// changes keyed by record id (removals, moves, insertions, dataChanged),
// never as a reset, so delegates, their animations and the scroll position
// survive an update.
//
// A list fed by a cache stream is loading until its first emission; a failed
// emission sets `error` and keeps the rows it had. A derived list (filtered
// from another) is never loading and is empty while its source has no value.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Record lists are made by the application state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
public:
    ~RecordListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_rows.size()); }
    bool loading() const { return _state.loading; }
    bool hasValue() const { return _state.hasValue; }
    QString error() const { return _state.error; }

    // Every role of a row by name; empty for a row that does not exist.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The row of a record id, -1 when absent.
    Q_INVOKABLE int indexOf(const QString &id) const;
    QString idAt(int row) const;

    // The cache query that feeds this list; stopped with the list.
    void keepWatch(std::unique_ptr<Watch> watch);
    // A failed emission: the rows stay, `error` tells why.
    void setFailed(const QString &error);

    struct Row {
        QString id;
        QByteArray fingerprint;  // the record's JSON or its hash: equal text, equal row
        QVariantList values;     // one per role, in role order
        // The roles after those in `values`, made when first read; none: `values` holds every role.
        std::shared_ptr<const LazyRoles> lazy = nullptr;
    };
    // The rows in list order.
    const QList<Row> &rows() const { return _rows; }

signals:
    void countChanged();
    void stateChanged();

protected:
    // Roles are numbered from Qt::UserRole + 1 in the order given.
    RecordListModel(QList<QByteArray> roles, bool derived, QObject *parent);

    void applyRows(QList<Row> next);
    // Drops the last reference to a large value on a pool thread.
    static void freeOnPool(std::shared_ptr<const void> value);
    // Back to no rows and loading, as before the first emission.
    void clearRows();

private:
    void _setState(bool loading, bool hasValue, const QString &error);
    QVariant _value(const Row &row, int k) const;

    QList<QByteArray> _roles;
    QList<Row> _rows;
    StreamState _state;
    std::unique_ptr<Watch> _watch;
};

// A record list of one record type. `current()` is the list the stream last
// delivered (kept through a later error); none before the first value.
template <class T>
class RecordRows : public RecordListModel {
public:
    using Describe = std::function<Row(const T &)>;

    const std::optional<QList<T>> &current() const { return _current; }
    // The current list, or an empty one when there is none.
    QList<T> items() const { return _current.value_or(QList<T>()); }

    // A list and its rows (rows[i] that of items[i]), made on any thread.
    struct Listed {
        QList<T> items;
        QList<Row> rows;
    };
    static Listed listed(QList<T> items, Row (*make)(const T &)) {
        Listed out{std::move(items), {}};
        out.rows.reserve(out.items.size());
        for (const T &item : std::as_const(out.items))
            out.rows.append(make(item));
        return out;
    }
    // A delivered list; a row whose fingerprint did not change changes nothing.
    void setListed(Listed listed) { setCurrent(std::move(listed.items), std::move(listed.rows)); }

    void setItems(QList<T> items) {
        QList<Row> rows;
        rows.reserve(items.size());
        for (const T &item : items)
            rows.append(_describe(item));
        setCurrent(std::move(items), std::move(rows));
    }

protected:
    RecordRows(QList<QByteArray> roles, Describe describe, bool derived, QObject *parent)
        : RecordListModel(std::move(roles), derived, parent), _describe(std::move(describe)) {}

    // No current list and no rows: loading again.
    void forget() {
        _current.reset();
        clearRows();
    }

    // Rows made elsewhere (in list order, one per item).
    void setCurrent(QList<T> items, QList<Row> rows) {
        // The list replaced is freed elsewhere: hundreds of thousands of
        // records would hold this thread.
        auto replaced = std::make_shared<const std::optional<QList<T>>>(std::exchange(_current, std::move(items)));
        applyRows(std::move(rows));
        freeOnPool(std::move(replaced));
    }

private:
    Describe _describe;
    std::optional<QList<T>> _current;
};

// Roles: id, name, color, timezone, postingTimes, avatarUrl, notes, archived,
// initials, record (the client's JSON as a map).
// A row is made on any thread; `record` is converted when first read.
class ClientListModel : public RecordRows<Client> {
public:
    static Row makeRow(const Client &client);
    explicit ClientListModel(bool derived = false, QObject *parent = nullptr);
};

// Roles: id, clientId, platform, handle, status, displayName, avatarUrl,
// statusDetail, inboxStatus, inboxDetail, tokenExpiresAt, platformName, record.
// A row is made on any thread; `record` is converted when first read.
class AccountListModel : public RecordRows<Account> {
public:
    static Row makeRow(const Account &account);
    explicit AccountListModel(bool derived = false, QObject *parent = nullptr);
};

// Roles: id, clientId, status, caption, timezone, version, createdAt,
// updatedAt, scheduledAt, publishedAt, lastError, pending, approvalState,
// targets, media, record. Times are UTC QDateTimes (invalid when none);
// targets, media and record are the post's JSON as lists and maps, made
// when first read.
class PostListModel : public RecordRows<Post> {
public:
    // A post's row, made on any thread (the cache's worker makes them as it
    // decodes): only a read of targets, media or record converts JSON, once,
    // on the model's thread. `fingerprint` tells rows apart: the post's
    // stored text or its hash.
    static Row makeRow(Post post, QByteArray fingerprint);

    explicit PostListModel(QObject *parent = nullptr);

    // A delivered list: the posts and makeRow's rows of them, in list order;
    // a row whose fingerprint did not change changes nothing.
    void setRows(QList<Post> posts, QList<Row> rows);

    // Whether anything listens to the list: a view, a screen's own model.
    bool isHeld() const;
    // `lost` runs when the list loses a listener (the list may still have
    // others), `gained` when it gains one.
    void onListeners(std::function<void()> lost, std::function<void()> gained);
    // Drops the watch, the rows and the current list until watched again.
    void release();
    bool isReleased() const { return _released; }
    void setReleased(bool released) { _released = released; }

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    std::function<void()> _lost, _gained;
    bool _released = false;
};
