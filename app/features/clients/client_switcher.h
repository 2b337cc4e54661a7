#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSortFilterProxyModel>
#include <QString>

#include <optional>

class AppState;
class QJSEngine;
class QQmlEngine;
class QQuickItem;

// The switcher sheet's list: the active clients (in their source order)
// whose lower-case name contains the lower-case query, untrimmed. The query
// only takes effect while the search field is offered, that is with more
// than `searchThreshold` active clients.
class ClientSwitcherState : public QSortFilterProxyModel {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT

    // A list model with a "name" role (the active clients).
    Q_PROPERTY(QAbstractItemModel *clients READ sourceModel WRITE setClients NOTIFY clientsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searchVisible READ searchVisible NOTIFY searchVisibleChanged)
    // The "All clients" row is offered while the query is empty.
    Q_PROPERTY(bool showsAllClients READ showsAllClients NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int searchThreshold = 6;

    explicit ClientSwitcherState(QObject *parent = nullptr);

    void setClients(QAbstractItemModel *clients);
    QString query() const { return _query; }
    void setQuery(const QString &query);
    bool searchVisible() const;
    bool showsAllClients() const { return effectiveQuery().isEmpty(); }
    int count() const { return rowCount(); }
    // The query the list is filtered by ("" without a search field).
    QString effectiveQuery() const { return searchVisible() ? _query : QString(); }

    static bool matches(const QString &name, const QString &query);

signals:
    void clientsChanged();
    void queryChanged();
    void searchVisibleChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void _sourceCountChanged();

    QString _query;
    int _nameRole = -1;
    bool _searchVisible = false;
};

// Choosing the client every tab is filtered by.
class ClientSwitcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The switcher sheet is showing.
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    static constexpr double sheetWidth = 440;

    static ClientSwitcher *instance();
    static ClientSwitcher *create(QQmlEngine *, QJSEngine *);

    // Opens the switcher sheet over `context`'s window; completes when it closes.
    QCoro::Task<> showClientSwitcherTask(QQuickItem *context);
    Q_INVOKABLE QCoro::QmlTask showClientSwitcher(QQuickItem *context);

    // Selects the client ("" for all clients), stores the choice and clears
    // the post of the inspector. `state` null: the application's.
    static void pick(const QString &id, AppState *state = nullptr);
    Q_INVOKABLE void pickClient(const QString &id) { pick(id); }

    bool isOpen() const { return _open; }

signals:
    void openChanged();

private:
    ClientSwitcher() = default;
    QCoro::Task<QVariant> _show(QQuickItem *context);

    bool _open = false;
};
