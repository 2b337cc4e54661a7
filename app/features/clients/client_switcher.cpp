/*
 * Filters the active clients by a typed name and runs the sheet in which one is picked. The list
 * model watches its source's row count to decide whether searching is offered, and the query
 * filters rows only while it is. The singleton opens the sheet, allows one at a time and moves on
 * to the client list when the sheet closes with "manage". A pick is written straight to the
 * application state and does not travel through the sheet's result.
 */
#include "features/clients/client_switcher.h"

#include "base/logging.h"
#include "base/view_urls.h"
#include "core/widgets/pages.h"
#include "state/navigation/router.h"
#include "state/navigation/router_provider.h"
#include "state/providers.h"

#include <QJSEngine>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

// ---- ClientSwitcherState ----

ClientSwitcherState::ClientSwitcherState(QObject *parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
    // These are the proxy's own signals, so `count` follows the filtered rows: typing a query
    // updates it as well as a change in the source.
    connect(this, &QAbstractItemModel::rowsInserted, this, &ClientSwitcherState::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ClientSwitcherState::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ClientSwitcherState::countChanged);
}

void ClientSwitcherState::setClients(QAbstractItemModel *clients) {
    if (clients == sourceModel())
        return;
    // Drops the connections to the old model; otherwise its row changes would go on triggering
    // recounts here.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    setSourceModel(clients);
    // Role numbers belong to a model, so the number behind "name" is looked up again for each new
    // source.
    _nameRole = -1;
    if (clients) {
        const QHash<int, QByteArray> roles = clients->roleNames();
        for (auto it = roles.begin(); it != roles.end(); ++it)
            if (it.value() == "name")
                _nameRole = it.key();
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(clients, signal, this, &ClientSwitcherState::_sourceCountChanged);
        connect(clients, &QAbstractItemModel::modelReset, this, &ClientSwitcherState::_sourceCountChanged);
    }
    // The new model may already hold rows and will send no signal for them, so the threshold is
    // checked at once.
    _sourceCountChanged();
    emit clientsChanged();
    emit countChanged();
}

void ClientSwitcherState::setQuery(const QString &query) {
    if (query == _query)
        return;
    // The query is stored before the filter runs again, because filterAcceptsRow reads it through
    // effectiveQuery().
    _query = query;
    invalidateRowsFilter();
    emit queryChanged();
}

bool ClientSwitcherState::searchVisible() const { return _searchVisible; }

// Case is ignored but spaces count: "york " matches "New York Deli", while "deli " does not, as
// nothing follows the last word. An empty query matches every name.
bool ClientSwitcherState::matches(const QString &name, const QString &query) {
    return name.toLower().contains(query.toLower());
}

bool ClientSwitcherState::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    const QString query = effectiveQuery();
    if (query.isEmpty())
        return true;
    const QModelIndex at = sourceModel()->index(sourceRow, 0, sourceParent);
    return matches(sourceModel()->data(at, _nameRole).toString(), query);
}

// Counts the source's rows, not the filtered ones, so a query that leaves few matches cannot hide
// its own search field. With a threshold of 6, six clients show no field and seven do.
void ClientSwitcherState::_sourceCountChanged() {
    const bool visible = sourceModel() && sourceModel()->rowCount() > searchThreshold;
    if (visible == _searchVisible)
        return;
    _searchVisible = visible;
    // Crossing the threshold puts a stored query into or out of effect, so the rows are filtered
    // again. queryChanged is sent too, though the text is the same, because showsAllClients
    // depends on the effective query.
    if (!_query.isEmpty())
        invalidateRowsFilter();
    emit searchVisibleChanged();
    emit queryChanged();
}

// ---- ClientSwitcher ----

namespace {

void goToClientList() {
    if (Router *router = RouterProvider::router())
        router->go(QStringLiteral("/settings/clients"));
}

}  // namespace

ClientSwitcher *ClientSwitcher::instance() {
    static auto *self = new ClientSwitcher();
    return self;
}

ClientSwitcher *ClientSwitcher::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    // The sheet helper registers the QML task type.
    Pages::create(qmlEngine, jsEngine);
    auto *self = instance();
    // The instance is a static that C++ code also uses, so the QML engine must not take ownership
    // and delete it.
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

void ClientSwitcher::pick(const QString &id, AppState *state) {
    if (!state)
        state = AppState::instance();
    if (!state)
        return;
    // An empty id becomes "no selection", which stands for all clients. The selected post is
    // cleared afterwards because it may belong to a client that is no longer shown.
    state->selectedClientIdProvider()->select(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    state->selectedPostIdProvider()->setState(std::nullopt);
}

QCoro::Task<> ClientSwitcher::showClientSwitcherTask(QQuickItem *context) { co_await _show(context); }

QCoro::QmlTask ClientSwitcher::showClientSwitcher(QQuickItem *context) { return _show(context); }

QCoro::Task<QVariant> ClientSwitcher::_show(QQuickItem *context) {
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    // One sheet at a time: a second press while it is open opens no other.
    if (!engine || _open)
        co_return QVariant();
    QQmlComponent *builder =
        Pages::instance()->loadView(context, QString::fromLatin1("Clients"), QString::fromLatin1("ClientSwitcherSheet"),
                                    QString::fromLatin1("Client switcher"));
    if (!builder)
        co_return QVariant();
    // The sheet can stay open for long, and the engine may be gone when the coroutine resumes, so
    // it is guarded before the wait.
    QPointer<QQmlEngine> engineGuard = engine;
    // Set only after the view has loaded, so a failed load does not block the next press, and
    // before the wait, so a press during it is turned away.
    _open = true;
    emit openChanged();
    const QVariant result = co_await Pages::instance()->openView(context, builder, sheetWidth, false);
    _open = false;
    emit openChanged();
    // "Manage" closes the sheet first, then shows the client list.
    if (result.toString() == QLatin1String("manage") && engineGuard)
        goToClientList();
    co_return QVariant();
}
