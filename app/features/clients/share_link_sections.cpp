/*
 * Presents a client's share links and logins as rows, and runs the actions that create, renew or
 * withdraw them. The base class follows one cached server list and turns its loading, error and
 * value into a single display state, while each subclass chooses the list and builds its rows.
 * Actions send their request, then invalidate the cached list, so the rows change through the
 * reload and not by local edits. Actions wait on the network or on sheets, so they copy or guard
 * what they need before the first wait.
 */
#include "features/clients/share_link_sections.h"

#include "base/async.h"
#include "base/format.h"
#include "core/widgets/call_and_notify.h"
#include "core/widgets/feedback.h"
#include "data/api/api_client.h"
#include "features/clients/clients_screen.h"
#include "state/providers.h"

#include <QVariantMap>

namespace {

// The key is checked before it is read because operator[] on a const JSON object must not be given
// a missing key. A missing or mistyped text gives an empty string instead of throwing.
QString textOf(const json &answer, const char *key) {
    if (answer.is_object() && answer.contains(key) && answer[key].is_string())
        return QString::fromStdString(answer[key].get<std::string>());
    return QString();
}

}  // namespace

// ---- the shared section ----

ServerListSection::ServerListSection(QObject *parent, AppState *state)
    : QObject(parent), _state(state ? state : AppState::instance()) {}

void ServerListSection::setClientId(const QString &id) {
    if (id == _clientId)
        return;
    // The id is stored first, since both the watch and _attach() work from the new client.
    // _attach() ends in a refresh, so the rows already belong to the new client when
    // clientIdChanged goes out.
    _clientId = id;
    disconnect(_clientWatch);
    // The client's name and zone are in the rows and footers: a rename shows at once.
    if (_state && !id.isEmpty())
        _clientWatch =
            connect(_state->clientByIdProvider(id), &RecordEntry::valueChanged, this, &ServerListSection::_refresh);
    _attach();
    emit clientIdChanged();
}

// Moves the section to another list, or to none with null. The old connections go first; otherwise
// the previous client's list could still trigger refreshes here.
void ServerListSection::_follow(AsyncValue *entry) {
    for (const auto &c : std::as_const(_connections))
        disconnect(c);
    _connections.clear();
    _entry = entry;
    if (entry) {
        _connections.append(connect(entry, &AsyncValue::valueChanged, this, &ServerListSection::_refresh));
        _connections.append(connect(entry, &AsyncValue::loadingChanged, this, &ServerListSection::_refresh));
        _connections.append(connect(entry, &AsyncValue::errorChanged, this, &ServerListSection::_refresh));
    }
    // The entry may already be loaded and then sends no signal, so its present state is read at
    // once.
    _refresh();
}

void ServerListSection::_refresh() {
    // With no entry to follow, the section counts as loading, not as failed or empty.
    bool loading = true;
    bool failed = false;
    QString errorText;
    QVariantList rows;
    if (_entry) {
        // A reload keeps showing what the list had.
        loading = _entry->loading() && !_entry->hasValue();
        // Failed covers two cases once loading is over: there is no value at all, even without an
        // error text, or there is an error beside an older value. In the second case the old rows
        // are hidden, so an error is not mistaken for a current list.
        failed = !loading && (!_entry->hasValue() || !_entry->error().isEmpty());
        errorText = failed ? _entry->error() : QString();
        // Rows are built only for a usable value. A first load gives loading with no rows; a
        // reload over an existing value without an error gives neither flag and keeps the rows.
        rows = failed || loading ? QVariantList() : _rowsFrom(*_entry);
    }
    // Only a real change: the rows are made again from the list on every one.
    if (loading == _loading && failed == _failed && errorText == _errorText && rows == _rows && _entry &&
        _footerClient == _clientName())
        return;
    _loading = loading;
    _failed = failed;
    _errorText = errorText;
    _rows = rows;
    // Remembers the client name last announced. Renaming a client can leave the rows equal while
    // the footer text changes, and this comparison is what still lets rowsChanged through.
    _footerClient = _clientName();
    emit rowsChanged();
}

// Reads the name afresh from the state on each call, and gives an empty string when there is no
// state or the client is not known.
QString ServerListSection::_clientName() const {
    if (!_state)
        return QString();
    const auto &c = _state->clientByIdProvider(_clientId)->current();
    return c ? c->name : QString();
}

// The zone decides on which calendar day a link's expiry falls, so it is the client's and not the
// computer's.
QString ServerListSection::_clientZone() const {
    if (!_state)
        return QString();
    const auto &c = _state->clientByIdProvider(_clientId)->current();
    return c ? c->timezone : QString();
}

// ---- links ----

LinksSectionState::LinksSectionState(QObject *parent, AppState *state) : ServerListSection(parent, state) {}

void LinksSectionState::setKind(const QString &kind) {
    if (kind == _kind)
        return;
    _kind = kind;
    // The kind is part of the list's key, so a new kind means following another entry.
    _attach();
    emit kindChanged();
}

void LinksSectionState::setItemName(const QString &name) {
    if (name == _itemName)
        return;
    _itemName = name;
    emit kindChanged();
    // Links without a label show the item name as their title, so the rows have to be built again.
    _refresh();
}

void LinksSectionState::setLabel(const QString &label) {
    if (label == _label)
        return;
    // The label goes only into the next new link's request. Existing rows do not depend on it, so
    // no refresh follows.
    _label = label;
    emit kindChanged();
}

void LinksSectionState::setDays(int days) {
    if (days == _days)
        return;
    _days = days;
    emit kindChanged();
}

void LinksSectionState::_attach() {
    // The client and the kind are set one after the other, so the first of them finds the key
    // incomplete. With "c1" set and no kind yet, the section stays in its loading state, and
    // setting "connect-links" then starts the lookup.
    if (!_state || _clientId.isEmpty() || _kind.isEmpty()) {
        _links.reset();
        _follow(nullptr);
        return;
    }
    // _links must be set before _follow(), whose refresh calls _rowsFrom(), and that reads the
    // typed data from _links. Holding the shared pointer also keeps the entry alive while it is
    // followed.
    _links = ClientsEntries::of(_state)->shareLinksProvider(_key());
    _follow(_links.get());
}

QVariantList LinksSectionState::_rowsFrom(const AsyncValue &) const {
    QVariantList rows;
    const QList<ShareLink> *links = _links ? _links->data() : nullptr;
    if (!links)
        return rows;
    // Taken once, so all rows of one pass are judged against the same moment. A link that expires
    // exactly now still reads as "Expires", because the comparison is strict. "Expired" appears at
    // the next rebuild, not at the moment itself.
    const Instant now = Instant::now();
    const QString zone = _clientZone();
    for (const ShareLink &link : *links) {
        // Revoked links are left out here and not when parsing, so the cached list still holds
        // them.
        if (link.revoked)
            continue;
        QVariantMap row;
        row.insert(QStringLiteral("id"), link.id);
        row.insert(QStringLiteral("title"), link.label.isEmpty() ? _itemName : link.label);
        row.insert(QStringLiteral("subtitle"),
                   link.expiresAt < now ? QStringLiteral("Expired")
                                        : QStringLiteral("Expires ") + format::formatDay(link.expiresAt, zone, now));
        rows.append(row);
    }
    return rows;
}

QCoro::Task<> LinksSectionState::newLinkTask(QQuickItem *context) {
    if (!_state)
        co_return;
    // The section, the item and the state can each be destroyed while the request runs. Guarded
    // pointers reveal that afterwards, and the plain values are copied so that the sheet describes
    // the link that was requested even if the properties have changed since.
    QPointer<LinksSectionState> self(this);
    QPointer<QQuickItem> shownIn(context);
    QPointer<AppState> state = _state;
    const ShareLinksKey key = _key();
    const QString itemName = _itemName;
    const int days = _days;
    const QString clientName = _clientName();
    json body = json::object();
    body["label"] = _label.toStdString();
    body["days"] = days;
    const QString path = QString::fromUtf8("/api/clients/") + key.clientId + QString::fromUtf8("/") + key.kind;
    QCoro::Task<json> call = state->apiProvider()->post(path, body);
    const std::optional<json> answer = co_await callAndNotify(self, std::move(call));
    if (!answer)
        co_return;
    // The link now exists on the server, so the cached list is invalidated even if this section
    // has gone; only showing the address needs the section and the item.
    if (state)
        ClientsEntries::of(state)->invalidateShareLinks(key);
    if (!self || !shownIn)
        co_return;
    const QString subtitle = QString::fromUtf8("Valid for ") + QString::number(days) + QString::fromUtf8(" days");
    const QString message = QString::fromUtf8("This is the only time the full link is shown. Send it to ") +
                            clientName + QString::fromUtf8(" privately.");
    // The address is read from the answer because the list's parser checks a link's url but does
    // not keep it. This sheet is therefore the one place that shows it.
    const QString address = textOf(*answer, "url");
    co_await ClientsScreen::instance()->showOneTimeLinkTask(shownIn, itemName, subtitle, message, address);
}

QCoro::QmlTask LinksSectionState::newLink(QQuickItem *context) { return newLinkTask(context); }

QCoro::Task<> LinksSectionState::revokeTask(QString linkId) {
    if (!_state)
        co_return;
    QPointer<AppState> state = _state;
    // The key is copied before the wait, so the list that held the link is invalidated even if the
    // section has moved to another client or kind.
    const ShareLinksKey key = _key();
    const QString path = QString::fromUtf8("/api/") + key.kind + QString::fromUtf8("/") + linkId;
    // If the request throws, the lines after it do not run and the cached list stays as it was.
    // The path names the kind and the link but not the client, as in /api/connect-links/l1.
    co_await state->apiProvider()->del(path);
    if (state)
        ClientsEntries::of(state)->invalidateShareLinks(key);
}

void LinksSectionState::revoke(const QString &linkId) { async::spawn(revokeTask(linkId)); }

// ---- logins ----

LoginsSectionState::LoginsSectionState(QObject *parent, AppState *state) : ServerListSection(parent, state) {}

QString LoginsSectionState::footer() const {
    const QString name = _clientName();
    return QStringLiteral("People at ") + name + QStringLiteral(" who can sign in to Marrowby and manage only ") +
           name +
           QStringLiteral(
               ": posts, scheduling, publishing and accounts. They never see other clients, costs or your "
               "notes.");
}

// Logins depend on the client alone, so one id is enough to follow a list. As with the links, the
// typed pointer is set before _follow() because the refresh reads it.
void LoginsSectionState::_attach() {
    if (!_state || _clientId.isEmpty()) {
        _logins.reset();
        _follow(nullptr);
        return;
    }
    _logins = ClientsEntries::of(_state)->clientLoginsProvider(_clientId);
    _follow(_logins.get());
}

QVariantList LoginsSectionState::_rowsFrom(const AsyncValue &) const {
    QVariantList rows;
    const QList<ClientLogin> *logins = _logins ? _logins->data() : nullptr;
    if (!logins)
        return rows;
    for (const ClientLogin &login : *logins) {
        // The second line starts with the e-mail address and gains a note for two states. Any
        // other status adds nothing, so an unfamiliar one from the server still gives a readable
        // row.
        QString subtitle = login.email;
        if (login.status == QLatin1String("invited"))
            subtitle += QStringLiteral(" · invite not used yet");
        else if (login.status == QLatin1String("disabled"))
            subtitle += QStringLiteral(" · turned off");
        QVariantMap row;
        row.insert(QStringLiteral("id"), login.id);
        row.insert(QStringLiteral("title"), login.shownName());
        row.insert(QStringLiteral("subtitle"), subtitle);
        // A login whose invite has not been used can be turned off too; only one that is already
        // disabled cannot.
        row.insert(QStringLiteral("canTurnOff"), login.status != QLatin1String("disabled"));
        rows.append(row);
    }
    return rows;
}

// Returns a copy, so the caller can use the login after a reload has replaced the list. An id that
// is not listed, or a list not yet loaded, gives none.
std::optional<ClientLogin> LoginsSectionState::_login(const QString &id) const {
    if (const QList<ClientLogin> *logins = _logins ? _logins->data() : nullptr)
        for (const ClientLogin &login : *logins)
            if (login.id == id)
                return login;
    return std::nullopt;
}

// The last step for both a new login and a renewed link. The list is invalidated before the item
// is checked, so the rows reload even when there is nothing left to show the sheet over.
QCoro::Task<> LoginsSectionState::_showLink(QPointer<QQuickItem> context, json answer, QString name) {
    if (_state)
        ClientsEntries::of(_state)->invalidateClientLogins(_clientId);
    if (!context)
        co_return;
    const QString title = QString::fromUtf8("Login link");
    const QString subtitle = QString::fromUtf8("Valid for 7 days, works once");
    const QString message = QString::fromUtf8("Send this to ") + name +
                            QString::fromUtf8(
                                " privately. They open it, choose a password, then sign in to the "
                                "Marrowby app with their email.");
    const QString address = textOf(answer, "invite_url");
    co_await ClientsScreen::instance()->showOneTimeLinkTask(context, title, subtitle, message, address);
}

QCoro::Task<> LoginsSectionState::inviteTask(QQuickItem *context) {
    QPointer<LoginsSectionState> self(this);
    QPointer<QQuickItem> shownIn(context);
    const QString clientName = _clientName();
    const std::optional<QVariantMap> typed = co_await ClientsScreen::instance()->askInviteTask(context, clientName);
    // The sheet may have been cancelled, or the section or item destroyed while it was open. In
    // each case nothing is sent.
    if (!typed || !self || !shownIn)
        co_return;
    const QString name = typed->value(QString::fromUtf8("name")).toString();
    const QString email = typed->value(QString::fromUtf8("email")).toString();
    co_await self->sendInvite(shownIn, name, email);
}

QCoro::QmlTask LoginsSectionState::invite(QQuickItem *context) { return inviteTask(context); }

QCoro::Task<> LoginsSectionState::sendInvite(QQuickItem *context, QString name, QString email) {
    if (!_state)
        co_return;
    QPointer<LoginsSectionState> self(this);
    QPointer<QQuickItem> shownIn(context);
    QPointer<AppState> state = _state;
    // Spaces around the typed texts are cut before sending, so "  Studio " is sent as "Studio". A
    // name of spaces alone becomes empty and counts as no name.
    const QString trimmedName = name.trimmed();
    const QString trimmedEmail = email.trimmed();
    json body = json::object();
    body["email"] = trimmedEmail.toStdString();
    body["name"] = trimmedName.toStdString();
    const QString path = QString::fromUtf8("/api/clients/") + _clientId + QString::fromUtf8("/users");
    QCoro::Task<json> call = state->apiProvider()->post(path, body);
    const std::optional<json> answer = co_await callAndNotify(self, std::move(call));
    // `self` is needed here because _showLink is a member, so once the section has gone neither
    // the sheet nor the invalidation inside it takes place.
    if (!answer || !self)
        co_return;
    // Falls back to the e-mail address as ClientLogin::shownName() does, so the sheet names the
    // person in the way their row will.
    const QString shown = trimmedName.isEmpty() ? trimmedEmail : trimmedName;
    co_await self->_showLink(shownIn, *answer, shown);
}

QCoro::Task<> LoginsSectionState::newLinkTask(QQuickItem *context, QString loginId) {
    // Looked up before the request because the sheet needs the shown name afterwards, when the
    // list may have changed. An id that is not in the loaded list ends the task without a request.
    const std::optional<ClientLogin> login = _login(loginId);
    if (!_state || !login)
        co_return;
    QPointer<LoginsSectionState> self(this);
    QPointer<QQuickItem> shownIn(context);
    QPointer<AppState> state = _state;
    const QString path = QString::fromUtf8("/api/users/") + loginId + QString::fromUtf8("/invite");
    QCoro::Task<json> call = state->apiProvider()->post(path);
    const std::optional<json> answer = co_await callAndNotify(self, std::move(call));
    if (!answer || !self)
        co_return;
    co_await self->_showLink(shownIn, *answer, login->shownName());
}

QCoro::QmlTask LoginsSectionState::newLink(QQuickItem *context, const QString &loginId) {
    return newLinkTask(context, loginId);
}

QCoro::Task<> LoginsSectionState::turnOffTask(QString loginId) {
    const std::optional<ClientLogin> login = _login(loginId);
    if (!_state || !login)
        co_return;
    QPointer<AppState> state = _state;
    // The confirmation can stay open for any length of time, so the client id is copied first.
    // After that wait the task uses only local values and the guarded state, not the section's
    // members, which is why it needs no guard for the section itself.
    const QString clientId = _clientId;
    const QString title = QString::fromUtf8("Turn off ") + login->shownName() + QString::fromUtf8("'s login?");
    const QString message =
        QString::fromUtf8("They are signed out everywhere and can no longer sign in. A new link turns it back on.");
    const QString confirm = QString::fromUtf8("Turn off");
    const bool confirmed = co_await Feedback::instance()->askDestructive(confirm, message, title);
    // The state is checked after the question and again after the request, as it can be destroyed
    // during either wait.
    if (!confirmed || !state)
        co_return;
    const QString path = QString::fromUtf8("/api/users/") + loginId;
    co_await state->apiProvider()->del(path);
    if (state)
        ClientsEntries::of(state)->invalidateClientLogins(clientId);
}

void LoginsSectionState::turnOff(const QString &loginId) { async::spawn(turnOffTask(loginId)); }
