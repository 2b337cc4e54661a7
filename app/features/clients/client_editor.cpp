/*
 * Holds the editable copy of a client's fields apart from the cached record, so edits stay local
 * until a save. setClient() fills every field, directly or through setClientMap(), and the setters
 * then change them one at a time. saveTask() turns the fields into a request with body(), creates
 * or patches the client, and then syncs the cache. Whether a client was seeded decides between the
 * two, and the user kind decides whether notes are shown and sent.
 */
#include "features/clients/client_editor.h"
#include "state/json_variant.h"

#include "base/format.h"
#include "core/widgets/call_and_notify.h"
#include "core/widgets/feedback.h"
#include "data/api/api_client.h"
#include "features/clients/client_records.h"
#include "state/providers.h"


#include <algorithm>

ClientEditorState::ClientEditorState(QObject *parent, AppState *state)
    : QObject(parent), _state(state ? state : AppState::instance()) {
    if (_state)
        connect(_state, &AppState::isClientProviderChanged, this, &ClientEditorState::showsNotesChanged);
}

const QStringList &ClientEditorState::clientPalette() {
    static const QStringList palette = {"#FF3B30", "#FF9500", "#FFCC00", "#34C759", "#00C7BE", "#30B0C7",
                                        "#007AFF", "#5856D6", "#AF52DE", "#FF2D55", "#A2845E", "#8E8E93"};
    return palette;
}

// An empty map means a new client. There is no check for an equal map, so setting one again
// discards unsaved edits.
void ClientEditorState::setClientMap(const QVariantMap &client) {
    _clientMap = client;
    if (client.isEmpty()) {
        setClient(std::nullopt);
        return;
    }
    setClient(Client::fromJson(state_detail::variantToJson(client)));
}

// All fields are assigned before the first signal, so a handler that reads several of them never
// sees a mix of two clients. The signals are sent even for values that stayed the same.
void ClientEditorState::setClient(std::optional<Client> client) {
    _client = std::move(client);
    _name = _client ? _client->name : QString();
    _notes = _client ? _client->notes : QString();
    _color = _client ? _client->color : QString::fromLatin1(defaultColor);
    _zone = _client ? _client->timezone : QStringLiteral("UTC");
    _times = _client ? _client->postingTimes : QStringList();
    emit clientChanged();
    emit nameChanged();
    emit notesChanged();
    emit colorChanged();
    emit zoneChanged();
    emit timesChanged();
}

QString ClientEditorState::title() const {
    return isNew() ? QStringLiteral("New Client") : QStringLiteral("Edit Client");
}

// Like the other setters, returns early on an equal value, which keeps a two-way binding with an
// input field from looping.
void ClientEditorState::setName(const QString &name) {
    if (name == _name)
        return;
    _name = name;
    emit nameChanged();
}

void ClientEditorState::setNotes(const QString &notes) {
    if (notes == _notes)
        return;
    _notes = notes;
    emit notesChanged();
}

void ClientEditorState::setColor(const QString &color) {
    if (color == _color)
        return;
    _color = color;
    emit colorChanged();
}

void ClientEditorState::setZone(const QString &zone) {
    if (zone == _zone)
        return;
    _zone = zone;
    emit zoneChanged();
}

// Works on a copy because replace() changes the string in place, and _zone must keep its
// underscores for the request. "America/New_York" shows as "America/New York".
QString ClientEditorState::zoneLabel() const { return QString(_zone).replace(u'_', u' '); }

QString ClientEditorState::zoneShort() const { return format::shortZone(_zone); }

bool ClientEditorState::showsNotes() const { return !(_state && _state->isClientProvider()); }

// 9 and 5 become "09:05". The zero padding is what makes both the duplicate test and the text sort
// work. Neither number is range-checked, so callers must pass a valid time of day.
void ClientEditorState::addTime(int hour, int minute) {
    const QString time =
        QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
    if (!_times.contains(time))
        _times.append(time);
    // Plain text order is the order of the day for "HH:mm".
    std::sort(_times.begin(), _times.end());
    emit timesChanged();
}

// Matches the exact text, so "9:05" does not remove "09:05".
void ClientEditorState::removeTime(const QString &time) {
    if (_times.removeAll(time) > 0)
        emit timesChanged();
}

json ClientEditorState::body() const {
    json body = json::object();
    body["name"] = _name.trimmed().toStdString();
    body["color"] = _color.toStdString();
    body["timezone"] = _zone.toStdString();
    json times = json::array();
    for (const QString &t : _times)
        times.push_back(t.toStdString());
    body["posting_times"] = times;
    // For a client user the key is left out altogether, not sent empty.
    if (showsNotes())
        body["notes"] = _notes.toStdString();
    return body;
}

void ClientEditorState::_setSaving(bool saving) {
    if (saving == _saving)
        return;
    _saving = saving;
    emit savingChanged();
}

// A name of spaces alone counts as empty, as body() trims it. The saving flag refuses a second
// save while one is running, and it stays set until the sync is done.
QCoro::Task<bool> ClientEditorState::saveTask() {
    if (_name.trimmed().isEmpty()) {
        Feedback::instance()->showNotice(QString::fromUtf8("Give the client a name."), true);
        co_return false;
    }
    if (_saving || !_state)
        co_return false;
    _setSaving(true);
    QPointer<ClientEditorState> self(this);
    QPointer<AppState> state = _state;
    // The body and the id are taken before the first await, so typing or reseeding the editor
    // during the request does not affect this save. With id "c7" it is a PATCH to /api/clients/c7,
    // without one a POST to /api/clients.
    const json request = body();
    const std::optional<QString> editing = _client ? std::optional<QString>(_client->id) : std::nullopt;
    ApiClient *api = state->apiProvider();
    const QString path = editing ? QString::fromUtf8("/api/clients/") + *editing : QString::fromUtf8("/api/clients");
    QCoro::Task<json> call = editing ? api->patch(path, request) : api->post(path, request);
    const std::optional<json> answer = co_await callAndNotify(self, std::move(call));
    if (!answer) {
        if (self)
            self->_setSaving(false);
        co_return false;
    }
    QString newId;
    if (!editing && answer->is_object() && answer->contains("id") && answer->at("id").is_string())
        newId = QString::fromStdString(answer->at("id").get<std::string>());
    if (state)
        co_await syncAfterChange(state);
    // Selecting comes after the sync, which gives the cache the chance to load the new client
    // first. An answer without a text id leaves the selection alone.
    if (state && !editing && !newId.isEmpty())
        state->selectedClientIdProvider()->select(newId);
    if (self)
        self->_setSaving(false);
    co_return true;
}

QCoro::QmlTask ClientEditorState::save() { return saveTask(); }
