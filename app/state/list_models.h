#pragma once

#include "data/models.h"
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

signals:
    void countChanged();
    void stateChanged();

protected:
    struct Row {
        QString id;
        QByteArray fingerprint;  // the record's JSON: equal text, equal row
        QVariantList values;     // one per role, in role order
    };

    // Roles are numbered from Qt::UserRole + 1 in the order given.
    RecordListModel(QList<QByteArray> roles, bool derived, QObject *parent);

    void applyRows(QList<Row> next);

private:
    void _setState(bool loading, bool hasValue, const QString &error);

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

    void setItems(QList<T> items) {
        QList<Row> rows;
        rows.reserve(items.size());
        for (const T &item : items)
            rows.append(_describe(item));
        _current = std::move(items);
        applyRows(std::move(rows));
    }

protected:
    RecordRows(QList<QByteArray> roles, Describe describe, bool derived, QObject *parent)
        : RecordListModel(std::move(roles), derived, parent), _describe(std::move(describe)) {}

private:
    Describe _describe;
    std::optional<QList<T>> _current;
};

// Roles: id, name, color, timezone, postingTimes, avatarUrl, notes, archived,
// initials, record (the client's JSON as a map).
class ClientListModel : public RecordRows<Client> {
public:
    explicit ClientListModel(bool derived = false, QObject *parent = nullptr);
};

// Roles: id, clientId, platform, handle, status, displayName, avatarUrl,
// statusDetail, inboxStatus, inboxDetail, tokenExpiresAt, platformName, record.
class AccountListModel : public RecordRows<Account> {
public:
    explicit AccountListModel(bool derived = false, QObject *parent = nullptr);
};

// Roles: id, clientId, status, caption, timezone, version, createdAt,
// updatedAt, scheduledAt, publishedAt, lastError, pending, approvalState,
// targets, media, record. Times are UTC QDateTimes (invalid when none).
class PostListModel : public RecordRows<Post> {
public:
    explicit PostListModel(QObject *parent = nullptr);
};

namespace state_detail {

// JSON as QML reads it: objects as maps, arrays as lists.
QVariant jsonToVariant(const json &value);

}  // namespace state_detail
