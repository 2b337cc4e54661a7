#include "state/list_models.h"

#include "base/heap.h"
#include "data/cache/app_db.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaMethod>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// How long after a list's release its freed memory is handed back: time for
// the cache's worker to drop its side of the watch.
constexpr int releaseTrimMs = 300;

}  // namespace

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

// A client's or account's row: its one JSON role, `record`, comes last.
template <class T>
class RecordSource : public LazyRoles {
public:
    explicit RecordSource(T r) : record(std::move(r)) {}
    const T record;

protected:
    QVariant make(int) const override { return state_detail::jsonToVariant(record.toJson()); }
};

}  // namespace

RecordListModel::RecordListModel(QList<QByteArray> roles, bool derived, QObject *parent)
    : QAbstractListModel(parent), _roles(std::move(roles)), _state(StreamState::initial(derived)) {}

RecordListModel::~RecordListModel() = default;

void RecordListModel::freeOnPool(std::shared_ptr<const void> value) {
    QThreadPool::globalInstance()->start([value = std::move(value)] {});
}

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

namespace {

// Which of the rows that were there before a walk are still unplaced, and
// how many of them come before a given one: with those still in their old
// order, that count is how far behind the walk a row now sits.
class Unplaced {
public:
    explicit Unplaced(int n) : _tree(n + 1, 0), _placed(n, false) {
        for (int i = 1; i <= n; ++i) {
            _tree[i] += 1;
            if (const int up = i + (i & -i); up <= n)
                _tree[up] += _tree[i];
        }
    }
    bool placed(int k) const { return _placed[k]; }
    void place(int k) {
        _placed[k] = true;
        for (int i = k + 1; i < int(_tree.size()); i += i & -i)
            --_tree[i];
    }
    // Unplaced rows before row k.
    int before(int k) const {
        int n = 0;
        for (int i = k; i > 0; i -= i & -i)
            n += _tree[i];
        return n;
    }
    // The first unplaced row at or after k.
    int firstFrom(int k) const {
        while (k < int(_placed.size()) && _placed[k])
            ++k;
        return k;
    }

private:
    std::vector<int> _tree;
    std::vector<bool> _placed;
};

}  // namespace

void RecordListModel::applyRows(QList<Row> next) {
    const int before = int(_rows.size());
    // Read through const: the delivered list is shared with the sender, and
    // a write would copy it whole.
    const QList<Row> &delivered = next;
    const QList<Row> &shown = _rows;
    const int newSize = int(delivered.size());
    auto refresh = [&](int i) {
        if (shown[i].fingerprint == delivered[i].fingerprint)
            return;
        _rows[i] = delivered[i];
        emit dataChanged(index(i), index(i));
    };

    // The ids both lists begin and end with stay; only the rows between
    // them are walked (most deliveries: none, or a few).
    int head = 0;
    while (head < before && head < newSize && shown[head].id == delivered[head].id)
        ++head;
    int tail = 0;
    while (tail < before - head && tail < newSize - head &&
           shown[before - 1 - tail].id == delivered[newSize - 1 - tail].id)
        ++tail;
    for (int i = 0; i < head; ++i)
        refresh(i);

    if (head < before || head < newSize) {
        // Rows whose record is gone, in contiguous runs from the end.
        QSet<QString> nextIds;
        if (before - tail > head)
            for (int i = head; i < newSize - tail; ++i)
                nextIds.insert(delivered[i].id);
        for (int i = before - tail - 1; i >= head; --i) {
            if (nextIds.contains(shown[i].id))
                continue;
            const int last = i;
            while (i > head && !nextIds.contains(shown[i - 1].id))
                --i;
            beginRemoveRows(QModelIndex(), i, last);
            _rows.remove(i, last - i + 1);
            endRemoveRows();
        }

        // The rows kept, by id (one id may be shown twice: the later
        // ones follow in `sameId`).
        const int kept = int(_rows.size()) - tail - head;
        QHash<QString, int> keptAt;
        keptAt.reserve(kept);
        std::vector<int> sameId(std::size_t(kept), -1);
        for (int k = kept - 1; k >= 0; --k) {
            auto it = keptAt.find(shown[head + k].id);
            if (it == keptAt.end()) {
                keptAt.insert(shown[head + k].id, k);
            } else {
                sameId[std::size_t(k)] = *it;
                *it = k;
            }
        }
        Unplaced unplaced(kept);
        int first = 0;  // no kept row before this one is unplaced

        // Walk the new order: keep, move up, or insert (runs of new ids at once).
        const int end = newSize - tail;
        int i = head;
        while (i < end) {
            const int walked = int(_rows.size()) - tail;  // the kept rows not placed yet lie in [i, walked)
            if (i < walked && shown[i].id == delivered[i].id) {
                first = unplaced.firstFrom(first);
                unplaced.place(first);
                refresh(i);
                ++i;
                continue;
            }
            int from = -1;
            for (int k = keptAt.value(delivered[i].id, -1); k >= 0; k = sameId[std::size_t(k)]) {
                if (unplaced.placed(k))
                    continue;
                from = i + unplaced.before(k);
                unplaced.place(k);
                break;
            }
            if (from >= 0) {
                beginMoveRows(QModelIndex(), from, from, QModelIndex(), i);
                _rows.move(from, i);
                endMoveRows();
                refresh(i);
                ++i;
                continue;
            }
            // A run of ids not shown yet goes in at once; it stops before an id
            // that was shown.
            int stop = i;
            while (stop < end && !keptAt.contains(delivered[stop].id))
                ++stop;
            if (stop == i)  // an id the new list repeats: shown once more
                stop = i + 1;
            beginInsertRows(QModelIndex(), i, stop - 1);
            if (_rows.isEmpty() && stop == newSize) {
                _rows = next;  // the first list: shared, not copied row by row
            } else {
                for (int k = i; k < stop; ++k)
                    _rows.insert(k, delivered[k]);
            }
            endInsertRows();
            i = stop;
        }
        // Left over only when the new list repeated an id.
        if (const int walked = int(_rows.size()) - tail; walked > end) {
            beginRemoveRows(QModelIndex(), end, walked - 1);
            _rows.remove(end, walked - end);
            endRemoveRows();
        }
    }

    for (int i = newSize - tail; i < newSize; ++i)
        refresh(i);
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

// ---- the record lists ----

RecordListModel::Row ClientListModel::makeRow(const Client &c) {
    return Row{
        c.id,
        fingerprintOf(c.toJson()),
        {c.id, c.name, c.color, c.timezone, c.postingTimes, textOf(c.avatarUrl), c.notes, c.archived, c.initials()},
        std::make_shared<const RecordSource<Client>>(c)};
}

ClientListModel::ClientListModel(bool derived, QObject *parent)
    : RecordRows<Client>(
          {"id", "name", "color", "timezone", "postingTimes", "avatarUrl", "notes", "archived", "initials", "record"},
          makeRow, derived, parent) {}

RecordListModel::Row AccountListModel::makeRow(const Account &a) {
    return Row{a.id,
               fingerprintOf(a.toJson()),
               {a.id, a.clientId, a.platform, a.handle, a.status, a.displayName, textOf(a.avatarUrl), a.statusDetail,
                a.inboxStatus, a.inboxDetail, timeOf(a.tokenExpiresAt), a.platformName()},
               std::make_shared<const RecordSource<Account>>(a)};
}

AccountListModel::AccountListModel(bool derived, QObject *parent)
    : RecordRows<Account>({"id", "clientId", "platform", "handle", "status", "displayName", "avatarUrl", "statusDetail",
                           "inboxStatus", "inboxDetail", "tokenExpiresAt", "platformName", "record"},
                          makeRow, derived, parent) {}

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
    // What the list and its watch held is free now but still resident:
    // glibc keeps freed pages inside its heaps. Once the cache's worker has
    // dropped its side too, the pages go back, on a pool thread.
    static bool trimQueued = false;
    if (trimQueued || !QCoreApplication::instance())
        return;
    trimQueued = true;
    QTimer::singleShot(releaseTrimMs, QCoreApplication::instance(), [] {
        trimQueued = false;
        QThreadPool::globalInstance()->start([] { heap::releaseFreed(); });
    });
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
