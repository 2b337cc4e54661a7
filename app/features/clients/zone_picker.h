#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The zone picker's list: the offered IANA zone names whose readable form
// (lower case, "_" as a space) contains the lower-case search text, with the
// current zone marked. Rows keep the stored names; only `label` is readable.
class ZonePickerState : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString zone READ zone WRITE setZone NOTIFY zoneChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, LabelRole, CurrentRole };
    Q_ENUM(Role)

    // Every zone of the loaded database with "/" in its name, except the
    // "Etc/" ones, plus "UTC"; sorted by character codes. Built once.
    static const QStringList &offeredZones();
    static QStringList offeredFrom(const QList<QByteArray> &ids);
    static QString label(const QString &name);
    static bool matches(const QString &name, const QString &query);

    explicit ZonePickerState(QObject *parent = nullptr);

    QString zone() const { return _zone; }
    void setZone(const QString &zone);
    QString query() const { return _query; }
    void setQuery(const QString &query);

    Q_INVOKABLE QString nameAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void zoneChanged();
    void queryChanged();
    void countChanged();

private:
    void _filter();

    QString _zone;
    QString _query;
    QList<int> _shown;  // indices into offeredZones(), in list order
};
