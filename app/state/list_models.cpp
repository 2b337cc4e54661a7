#include "state/list_models.h"

#include "data/cache/app_db.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSet>

namespace state_detail {

QVariant jsonToVariant(const json &value) {
    if (value.is_null())
        return QVariant();
    if (value.is_object() || value.is_array())
        return QJsonDocument::fromJson(QByteArray::fromStdString(value.dump())).toVariant();
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return QVariant::fromValue(value.get<qint64>());
    if (value.is_number())
        return value.get<double>();
    return QString::fromStdString(value.get<std::string>());
}

}  // namespace state_detail

namespace {

QVariant timeOf(const std::optional<Instant> &at) { return at ? QVariant(at->toDateTime()) : QVariant(QDateTime()); }

QVariant textOf(const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(QString()); }

QByteArray fingerprintOf(const json &j) { return QByteArray::fromStdString(j.dump()); }

}  // namespace

RecordListModel::RecordListModel(QList<QByteArray> roles, bool derived, QObject *parent)
    : QAbstractListModel(parent), _roles(std::move(roles)), _state(StreamState::initial(derived)) {}

RecordListModel::~RecordListModel() = default;

int RecordListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant RecordListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return QVariant();
    const int k = role - (Qt::UserRole + 1);
    if (k < 0 || k >= _rows[index.row()].values.size())
        return QVariant();
    return _rows[index.row()].values[k];
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int k = 0; k < _roles.size(); ++k)
        names.insert(Qt::UserRole + 1 + k, _roles[k]);
    return names;
}

QVariantMap RecordListModel::get(int row) const {
    QVariantMap map;
    if (row < 0 || row >= _rows.size())
        return map;
    for (int k = 0; k < _roles.size(); ++k)
        map.insert(QString::fromLatin1(_roles[k]), _rows[row].values.value(k));
    return map;
}

int RecordListModel::indexOf(const QString &id) const {
    for (int i = 0; i < _rows.size(); ++i)
        if (_rows[i].id == id)
            return i;
    return -1;
}

QString RecordListModel::idAt(int row) const { return row >= 0 && row < _rows.size() ? _rows[row].id : QString(); }

void RecordListModel::keepWatch(std::unique_ptr<Watch> watch) { _watch = std::move(watch); }

void RecordListModel::_setState(bool loading, bool hasValue, const QString &error) {
    if (_state.update(loading, hasValue, error))
        emit stateChanged();
}

void RecordListModel::setFailed(const QString &error) { _setState(false, _state.hasValue, error); }

void RecordListModel::applyRows(QList<Row> next) {
    const int before = int(_rows.size());

    // Rows whose record is gone, in contiguous runs from the end.
    QSet<QString> nextIds;
    for (const Row &r : next)
        nextIds.insert(r.id);
    for (int i = int(_rows.size()) - 1; i >= 0; --i) {
        if (nextIds.contains(_rows[i].id))
            continue;
        const int last = i;
        while (i > 0 && !nextIds.contains(_rows[i - 1].id))
            --i;
        beginRemoveRows(QModelIndex(), i, last);
        _rows.remove(i, last - i + 1);
        endRemoveRows();
    }

    // Walk the new order: keep, move up, or insert (runs of new ids at once).
    QSet<QString> present;
    for (const Row &r : _rows)
        present.insert(r.id);
    int i = 0;
    while (i < next.size()) {
        if (i < _rows.size() && _rows[i].id == next[i].id) {
            if (_rows[i].fingerprint != next[i].fingerprint) {
                _rows[i] = next[i];
                emit dataChanged(index(i), index(i));
            }
            ++i;
            continue;
        }
        int from = -1;
        if (present.contains(next[i].id)) {
            for (int j = i + 1; j < _rows.size(); ++j)
                if (_rows[j].id == next[i].id) {
                    from = j;
                    break;
                }
        }
        if (from >= 0) {
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), i);
            _rows.move(from, i);
            endMoveRows();
            continue;  // compared (and updated) on the next pass at i
        }
        // A run of ids not shown yet goes in at once; it stops before an id
        // that is shown or that repeats inside the run.
        QSet<QString> run;
        int stop = i;
        while (stop < next.size() && !present.contains(next[stop].id) && !run.contains(next[stop].id)) {
            run.insert(next[stop].id);
            ++stop;
        }
        if (stop == i)  // an id the new list repeats: shown once more
            stop = i + 1;
        beginInsertRows(QModelIndex(), i, stop - 1);
        for (int k = i; k < stop; ++k) {
            _rows.insert(k, next[k]);
            present.insert(next[k].id);
        }
        endInsertRows();
        i = stop;
    }
    // Left over only when the new list repeated an id.
    if (_rows.size() > next.size()) {
        beginRemoveRows(QModelIndex(), int(next.size()), int(_rows.size()) - 1);
        _rows.remove(next.size(), _rows.size() - next.size());
        endRemoveRows();
    }

    _setState(false, true, QString());
    if (_rows.size() != before)
        emit countChanged();
}

// ---- the record lists ----

ClientListModel::ClientListModel(bool derived, QObject *parent)
    : RecordRows<Client>(
          {"id", "name", "color", "timezone", "postingTimes", "avatarUrl", "notes", "archived", "initials", "record"},
          [](const Client &c) {
              const json j = c.toJson();
              return Row{c.id,
                         fingerprintOf(j),
                         {c.id, c.name, c.color, c.timezone, c.postingTimes, textOf(c.avatarUrl), c.notes, c.archived,
                          c.initials(), state_detail::jsonToVariant(j)}};
          },
          derived, parent) {}

AccountListModel::AccountListModel(bool derived, QObject *parent)
    : RecordRows<Account>(
          {"id", "clientId", "platform", "handle", "status", "displayName", "avatarUrl", "statusDetail", "inboxStatus",
           "inboxDetail", "tokenExpiresAt", "platformName", "record"},
          [](const Account &a) {
              const json j = a.toJson();
              return Row{a.id,
                         fingerprintOf(j),
                         {a.id, a.clientId, a.platform, a.handle, a.status, a.displayName, textOf(a.avatarUrl),
                          a.statusDetail, a.inboxStatus, a.inboxDetail, timeOf(a.tokenExpiresAt), a.platformName(),
                          state_detail::jsonToVariant(j)}};
          },
          derived, parent) {}

PostListModel::PostListModel(QObject *parent)
    : RecordRows<Post>(
          {"id", "clientId", "status", "caption", "timezone", "version", "createdAt", "updatedAt", "scheduledAt",
           "publishedAt", "lastError", "pending", "approvalState", "targets", "media", "record"},
          [](const Post &p) {
              const json j = p.toJson();
              return Row{
                  p.id,
                  fingerprintOf(j),
                  {p.id, p.clientId, p.status, p.caption, p.timezone, p.version, timeOf(p.createdAt),
                   timeOf(p.updatedAt), timeOf(p.scheduledAt), timeOf(p.publishedAt), p.lastError, p.pending,
                   p.approvalState, state_detail::jsonToVariant(j.value("targets", json::array())),
                   state_detail::jsonToVariant(j.value("media", json::array())), state_detail::jsonToVariant(j)}};
          },
          false, parent) {}
