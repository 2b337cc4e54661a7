/*
 * Rows are string-keyed maps, and data() turns a role number back into a role name to look up the
 * value. apply() edits the held list in place: it first drops rows whose key is gone, then walks
 * the new list from the front, so after step i the first i + 1 rows match it.
 */
#include "features/composer/composer_rows.h"

ComposerRows::ComposerRows(QList<QByteArray> roles, QObject *parent)
    : QAbstractListModel(parent), _roles(std::move(roles)) {}

int ComposerRows::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant ComposerRows::data(const QModelIndex &index, int role) const {
    const int r = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= _rows.size() || r < 0 || r >= _roles.size())
        return {};
    return _rows[index.row()].value(QString::fromLatin1(_roles[r]));
}

QHash<int, QByteArray> ComposerRows::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < _roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, _roles[i]);
    return names;
}

QVariantMap ComposerRows::get(int row) const { return row >= 0 && row < _rows.size() ? _rows[row] : QVariantMap(); }

void ComposerRows::apply(const QList<QVariantMap> &next) {
    const QString key = QStringLiteral("key");
    const int before = int(_rows.size());
    QList<QVariant> wantedKeys;
    for (const QVariantMap &row : next)
        wantedKeys.append(row.value(key));
    for (int i = int(_rows.size()) - 1; i >= 0; --i) {
        if (!wantedKeys.contains(_rows[i].value(key))) {
            beginRemoveRows({}, i, i);
            _rows.removeAt(i);
            endRemoveRows();
        }
    }
    // Held A, B, C with next C, A, D: B is already removed, C moves from 1 to 0, A stands at 1 and
    // D is inserted at 2. The search starts at i because earlier rows are settled.
    for (int i = 0; i < next.size(); ++i) {
        const QVariant k = next[i].value(key);
        int at = -1;
        for (int j = i; j < _rows.size(); ++j)
            if (_rows[j].value(key) == k) {
                at = j;
                break;
            }
        if (at < 0) {
            beginInsertRows({}, i, i);
            _rows.insert(i, next[i]);
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            _rows.move(at, i);
            endMoveRows();
        }
        if (_rows[i] != next[i]) {
            _rows[i] = next[i];
            emit dataChanged(index(i), index(i));
        }
    }
    // Compared after the whole pass, so swapping one row for another does not signal a new count.
    if (int(_rows.size()) != before)
        emit countChanged();
}
