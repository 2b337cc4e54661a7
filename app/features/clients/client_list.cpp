/*
 * Splits the cached clients into active and archived rows for display. A change in the clients,
 * the accounts, the signed-in user or the client role leads to the same full rebuild, which counts
 * accounts per client, drops other clients for a client user and hands one list to each row model.
 * The row model then turns each client and its account count into the values behind its roles.
 */
#include "features/clients/client_list.h"

#include "base/format.h"
#include "state/providers.h"

#include <QHash>

ClientRowsModel::ClientRowsModel(QObject *parent)
    : RecordRows<ClientListRow>(
          {"id", "name", "color", "avatarUrl", "initials", "summary", "record"},
          [](const ClientListRow &row) {
              const Client &c = row.client;
              const json j = c.toJson();
              const QString subtitle = ClientListState::subtitle(row.accounts, c.timezone);
              // The second field joins the client's JSON with the subtitle, because the account
              // count is not part of the client's record: going from 2 to 3 accounts alters only
              // the part after the '|'.
              return Row{c.id,
                         QByteArray::fromStdString(j.dump()) + '|' + subtitle.toUtf8(),
                         {c.id, c.name, c.color, c.avatarUrl.value_or(QString()), c.initials(), subtitle,
                          state_detail::jsonToVariant(j)}};
          },
          true, parent) {}

ClientListState::ClientListState(QObject *parent, AppState *state)
    : QObject(parent), _state(state ? state : AppState::instance()) {
    // Without an application state nothing is connected, both lists stay empty and canAdd keeps
    // its initial true.
    if (!_state)
        return;
    _watch(_state->clientsProvider());
    _watch(_state->accountsProvider());
    MeNotifier *me = _state->meProvider();
    connect(me, &MeNotifier::valueChanged, this, &ClientListState::_rebuild);
    connect(_state, &AppState::isClientProviderChanged, this, &ClientListState::_rebuild);
    _rebuild();
}

QString ClientListState::subtitle(int accounts, const QString &zone) {
    return QString::number(accounts) + QStringLiteral(" accounts · ") + format::shortZone(zone);
}

void ClientListState::_watch(QAbstractItemModel *model) {
    connect(model, &QAbstractItemModel::rowsInserted, this, &ClientListState::_rebuild);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ClientListState::_rebuild);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ClientListState::_rebuild);
    connect(model, &QAbstractItemModel::dataChanged, this, &ClientListState::_rebuild);
    connect(model, &QAbstractItemModel::modelReset, this, &ClientListState::_rebuild);
}

void ClientListState::_rebuild() {
    if (!_state)
        return;
    const bool isClient = _state->isClientProvider();
    const QString ownClient = _state->meProvider()->clientId();
    // Accounts are counted in one pass, keyed by client. A client without accounts has no entry,
    // and value() below then gives 0.
    QHash<QString, int> counts;
    for (const Account &a : _state->accountsProvider()->items())
        ++counts[a.clientId];
    QList<ClientListRow> active;
    QList<ClientListRow> archived;
    // A list that failed before its first value reads as empty.
    for (const Client &c : _state->clientsProvider()->items()) {
        // While a client user's own id is still empty, no client that has an id passes here. The
        // rebuild on the user's valueChanged fills the list later.
        if (isClient && c.id != ownClient)
            continue;
        (c.archived ? archived : active).append(ClientListRow{c, counts.value(c.id)});
    }
    _active.setItems(active);
    _archived.setItems(archived);
    // The signal goes out only when the answer flips. _canAdd starts true, so the first rebuild
    // for a client user sets it to false and signals once, and later rebuilds stay silent.
    if (_canAdd != !isClient) {
        _canAdd = !isClient;
        emit canAddChanged();
    }
}
