#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

// A small list model for the composer's own lists (account chips, targets,
// thread parts, attachments). Each new list is applied as row changes keyed
// by the row's "key" value (removals, moves, insertions, dataChanged), never
// a reset, so a text field inside a delegate keeps its focus while typing
// and a dragged tile keeps its identity.
class ComposerRows : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // Roles are numbered from Qt::UserRole + 1 in the order given; "key" must be one.
    ComposerRows(QList<QByteArray> roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_rows.size()); }
    // Every role of a row by name; empty for a row that does not exist.
    Q_INVOKABLE QVariantMap get(int row) const;
    const QList<QVariantMap> &rows() const { return _rows; }

    void apply(const QList<QVariantMap> &next);

signals:
    void countChanged();

private:
    QList<QByteArray> _roles;
    QList<QVariantMap> _rows;
};
