/*
 * Builds the time zones a picker can offer and keeps its visible rows in step with the search
 * text. The names are collected and sorted once, and each row is a position in that list, so
 * `nameAt` and `data` go from row to position to name. A new query goes through `_filter`, which
 * announces removed and inserted runs instead of resetting the model. A new zone leaves the rows
 * alone and moves just the current mark.
 */
#include "features/clients/zone_picker.h"

#include <QTimeZone>

#include <algorithm>

// The list must not change after the first call, because `_shown` holds positions in it.
const QStringList &ZonePickerState::offeredZones() {
    static const QStringList all = offeredFrom(QTimeZone::availableTimeZoneIds());
    return all;
}

// "Europe/Berlin" stays, while "EST" and "Etc/GMT+1" are dropped.
QStringList ZonePickerState::offeredFrom(const QList<QByteArray> &ids) {
    QStringList names;
    for (const QByteArray &id : ids) {
        const QString name = QString::fromUtf8(id);
        if (name.contains(u'/') && !name.startsWith(QStringLiteral("Etc/")))
            names.append(name);
    }
    names.append(QStringLiteral("UTC"));
    std::sort(names.begin(), names.end());
    // `std::unique` drops only neighbouring duplicates, so the sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

QString ZonePickerState::label(const QString &name) { return QString(name).replace(u'_', u' '); }

// The query's own underscores are kept: "new york" finds "America/New_York", "new_york" does not.
// An empty query matches every name.
bool ZonePickerState::matches(const QString &name, const QString &query) {
    return label(name).toLower().contains(query.toLower());
}

ZonePickerState::ZonePickerState(QObject *parent) : QAbstractListModel(parent) {
    const qsizetype n = offeredZones().size();
    _shown.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        _shown.append(static_cast<int>(i));
}

void ZonePickerState::setZone(const QString &zone) {
    if (zone == _zone)
        return;
    const QString old = _zone;
    // Stored before the signals, since `data` compares with `_zone` when a view reads the row
    // again.
    _zone = zone;
    const QStringList &all = offeredZones();
    for (int row = 0; row < _shown.size(); ++row) {
        const QString &name = all[_shown[row]];
        if (name == old || name == zone) {
            const QModelIndex at = index(row);
            emit dataChanged(at, at, {CurrentRole});
        }
    }
    emit zoneChanged();
}

void ZonePickerState::setQuery(const QString &query) {
    if (query == _query)
        return;
    _query = query;
    // Filters before the signal, so handlers of `queryChanged` already see the new rows.
    _filter();
    emit queryChanged();
}

QString ZonePickerState::nameAt(int row) const {
    return row >= 0 && row < _shown.size() ? offeredZones()[_shown[row]] : QString();
}

int ZonePickerState::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_shown.size());
}

QVariant ZonePickerState::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= _shown.size())
        return {};
    const QString &name = offeredZones()[_shown[index.row()]];
    switch (role) {
    case NameRole:
        return name;
    case Qt::DisplayRole:
    case LabelRole:
        return label(name);
    case CurrentRole:
        return name == _zone;
    default:
        return {};
    }
}

QHash<int, QByteArray> ZonePickerState::roleNames() const {
    return {{NameRole, "name"}, {LabelRole, "label"}, {CurrentRole, "current"}};
}

// Both row lists are ascending subsequences of the offered list, so the change
// is a merge of removed and inserted runs; views keep the rows that stay.
void ZonePickerState::_filter() {
    const QStringList &all = offeredZones();
    QList<int> wanted;
    for (int i = 0; i < all.size(); ++i)
        if (matches(all[i], _query))
            wanted.append(i);
    if (wanted == _shown)
        return;

    const QList<int> old = _shown;
    qsizetype i = 0, j = 0;
    int row = 0;
    // `row` is the place in `_shown` that the merge has reached; the rows before it are final.
    // From 0,1,2,3 to 1,3,5: 0 goes at row 0, 1 stays, 2 goes at row 1, 3 stays, 5 is inserted at
    // row 2.
    while (i < old.size() || j < wanted.size()) {
        if (i < old.size() && j < wanted.size() && old[i] == wanted[j]) {
            ++i, ++j, ++row;
        } else if (j >= wanted.size() || (i < old.size() && old[i] < wanted[j])) {
            const qsizetype start = i;
            while (i < old.size() && (j >= wanted.size() || old[i] < wanted[j]))
                ++i;
            const int n = static_cast<int>(i - start);
            // `row` stays put after a removal, because the next old entry moves up into it.
            beginRemoveRows({}, row, row + n - 1);
            _shown.remove(row, n);
            endRemoveRows();
        } else {
            const qsizetype start = j;
            while (j < wanted.size() && (i >= old.size() || wanted[j] < old[i]))
                ++j;
            const int n = static_cast<int>(j - start);
            beginInsertRows({}, row, row + n - 1);
            for (int k = 0; k < n; ++k)
                _shown.insert(row + k, wanted[start + k]);
            endInsertRows();
            row += n;
        }
    }
    emit countChanged();
}
