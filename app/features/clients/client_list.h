#pragma once

#include "data/models.h"
#include "state/list_models.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

class AppState;

// A client as the clients list shows it, with the length of its account list.
struct ClientListRow {
    Client client;
    int accounts = 0;
};

// Roles: id, name, color, avatarUrl, initials, summary (the row's second line), record (the client's
// JSON as a map, for the avatar and the editor).
class ClientRowsModel : public RecordRows<ClientListRow> {
public:
    explicit ClientRowsModel(QObject *parent = nullptr);
};

// The clients list: the cached clients split, in their order (by name), into
// active and archived ones. A client user is offered no new client and sees
// only its own client.
class ClientListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RecordListModel *active READ activeModel CONSTANT)
    Q_PROPERTY(RecordListModel *archived READ archivedModel CONSTANT)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY canAddChanged)

public:
    // `state` null: the application's.
    explicit ClientListState(QObject *parent = nullptr, AppState *state = nullptr);

    ClientRowsModel *active() { return &_active; }
    ClientRowsModel *archived() { return &_archived; }
    bool canAdd() const { return _canAdd; }

    // "2 accounts · New York": the count, then " accounts · " for every
    // count, then the zone's short name.
    static QString subtitle(int accounts, const QString &zone);

signals:
    void canAddChanged();

private:
    RecordListModel *activeModel() { return &_active; }
    RecordListModel *archivedModel() { return &_archived; }
    void _rebuild();
    void _watch(QAbstractItemModel *model);

    QPointer<AppState> _state;
    ClientRowsModel _active;
    ClientRowsModel _archived;
    bool _canAdd = true;
};
