#include "state/list_models.h"

#include "data/cache/app_db.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace {

// A null inside an object or a list is QML's null; a null record is undefined.
QVariant convert(const json &value, bool nested) {
    switch (value.type()) {
    case json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), convert(it.value(), true));
        return map;
    }
    case json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const json &element : value)
            list.append(convert(element, true));
        return list;
    }
    case json::value_t::boolean:
        return value.get<bool>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return QVariant::fromValue(value.get<qint64>());
    case json::value_t::number_float:
        return value.get<double>();
    case json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    default:
        return nested ? QVariant::fromValue(nullptr) : QVariant();
    }
}

}  // namespace

namespace state_detail {

QVariant jsonToVariant(const json &value) { return convert(value, false); }

}  // namespace state_detail

QVariant LazyRoles::value(int k) const {
    auto it = _made.constFind(k);
    if (it == _made.cend())
        it = _made.insert(k, make(k));
    return *it;
}

namespace {

QVariant timeOf(const std::optional<Instant> &at) { return at ? QVariant(at->toDateTime()) : QVariant(QDateTime()); }

QVariant textOf(const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(QString()); }

QByteArray fingerprintOf(const json &j) { return AppDb::textFingerprint(j.dump()); }

// The post behind a row, and its JSON roles as QML reads them.
class PostSource : public LazyRoles {
public:
    explicit PostSource(Post p) : post(std::move(p)) {}
    const Post post;

    // The roles after the plain ones: targets, media, record.
    static constexpr int targetsRole = 13, mediaRole = 14, recordRole = 15;

protected:
    QVariant make(int k) const override {
        const json j = post.toJson();
        if (k == targetsRole)
            return state_detail::jsonToVariant(j.value("targets", json::array()));
        if (k == mediaRole)
            return state_detail::jsonToVariant(j.value("media", json::array()));
        if (k == recordRole)
            return state_detail::jsonToVariant(j);
        return QVariant();
    }
};

}  // namespace

RecordListModel::RecordListModel(QList<QByteArray> roles, bool derived, QObject *parent)
    : QAbstractListModel(parent), _roles(std::move(roles)), _state(StreamState::initial(derived)) {}

RecordListModel::~RecordListModel() = default;

int RecordListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant RecordListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return QVariant();
    return _value(_rows[index.row()], role - (Qt::UserRole + 1));
}

QVariant RecordListModel::_value(const Row &row, int k) const {
    if (k < 0 || k >= _roles.size())
        return QVariant();
    if (k < row.values.size())
        return row.values[k];
    return row.lazy ? row.lazy->value(k) : QVariant();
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
        map.insert(QString::fromLatin1(_roles[k]), _value(_rows[row], k));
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
    if (_sameOrder(next)) {
        // The usual re-delivery: the same records in the same order, most
        // or all of them unchanged, which then keep what they converted.
        // Read through const: the delivered list is shared with the sender,
        // and a write would copy it whole.
        const QList<Row> &delivered = next;
        for (int i = 0; i < delivered.size(); ++i) {
            if (std::as_const(_rows)[i].fingerprint == delivered[i].fingerprint)
                continue;
            _rows[i] = delivered[i];
            emit dataChanged(index(i), index(i));
        }
        _setState(false, true, QString());
        return;
    }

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

void RecordListModel::clearRows() {
    if (!_rows.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, int(_rows.size()) - 1);
        _rows.clear();
        endRemoveRows();
        emit countChanged();
    }
    _setState(true, false, QString());
}

bool RecordListModel::_sameOrder(const QList<Row> &next) const {
    if (next.size() != _rows.size())
        return false;
    for (int i = 0; i < next.size(); ++i)
        if (next[i].id != _rows[i].id)
            return false;
    return true;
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

RecordListModel::Row PostListModel::makeRow(Post post, QByteArray fingerprint) {
    auto source = std::make_shared<const PostSource>(std::move(post));
    const Post &p = source->post;
    return Row{p.id,
               std::move(fingerprint),
               {p.id, p.clientId, p.status, p.caption, p.timezone, p.version, timeOf(p.createdAt), timeOf(p.updatedAt),
                timeOf(p.scheduledAt), timeOf(p.publishedAt), p.lastError, p.pending, p.approvalState},
               source};
}

PostListModel::PostListModel(QObject *parent)
    : RecordRows<Post>(
          {"id", "clientId", "status", "caption", "timezone", "version", "createdAt", "updatedAt", "scheduledAt",
           "publishedAt", "lastError", "pending", "approvalState", "targets", "media", "record"},
          // A list made here (not by the cache) has no stored text to compare.
          [](const Post &p) { return makeRow(p, fingerprintOf(p.toJson())); }, false, parent) {}

void PostListModel::setRows(QList<Post> posts, QList<Row> rows) { setCurrent(std::move(posts), std::move(rows)); }

bool PostListModel::isHeld() const {
    static const QMetaMethod listened[] = {
        QMetaMethod::fromSignal(&QAbstractItemModel::rowsInserted),
        QMetaMethod::fromSignal(&QAbstractItemModel::rowsRemoved),
        QMetaMethod::fromSignal(&QAbstractItemModel::dataChanged),
        QMetaMethod::fromSignal(&QAbstractItemModel::modelReset),
        QMetaMethod::fromSignal(&QAbstractItemModel::layoutChanged),
        QMetaMethod::fromSignal(&RecordListModel::countChanged),
        QMetaMethod::fromSignal(&RecordListModel::stateChanged),
    };
    return std::any_of(std::begin(listened), std::end(listened),
                       [this](const QMetaMethod &signal) { return isSignalConnected(signal); });
}

void PostListModel::onListeners(std::function<void()> lost, std::function<void()> gained) {
    _lost = std::move(lost);
    _gained = std::move(gained);
}

void PostListModel::release() {
    keepWatch(nullptr);
    forget();
    _released = true;
}

void PostListModel::connectNotify(const QMetaMethod &signal) {
    RecordListModel::connectNotify(signal);
    if (_gained)
        _gained();
}

void PostListModel::disconnectNotify(const QMetaMethod &signal) {
    RecordListModel::disconnectNotify(signal);
    if (_lost)
        _lost();
}
