/*
 * Keeps the member rows and workspace facts in step with the workspace entry, and sends changes to
 * the server. When the entry's value or error changes, _onEntry() passes the answer to
 * TeamMemberRows::show(), which compares ids and tells views which rows went, came or stayed.
 * Rename, invite and remove ask the user first, then run their call through act(), which
 * invalidates the entries on success so that a new answer can arrive by the same path. Rows hold
 * indexes into the answer, not copies, so the entry, the pointer and the index list must change
 * together.
 */
#include "features/settings/team_section.h"

#include "core/widgets/call_and_notify.h"
#include "core/widgets/feedback.h"
#include "data/api/api_client.h"
#include "features/settings/settings_sheets.h"
#include "state/providers.h"

#include <QUrl>
#include <QVariantMap>

namespace {

// A missing key, a value that is not a string and a non-object all give an empty string, so
// callers need no checks of their own.
QString textOf(const json &object, const char *key) {
    if (object.is_object() && object.contains(key) && object[key].is_string())
        return QString::fromStdString(object[key].get<std::string>());
    return QString();
}

// A numeric id becomes its JSON digits, so 42 and "42" both give the text 42.
QString idOf(const json &object) {
    if (object.is_object() && object.contains("id") && object["id"].is_number())
        return QString::fromStdString(object["id"].dump());
    return textOf(object, "id");
}

// What a member's row shows.
struct MemberTexts {
    QString id, title, subtitle, email;
};

MemberTexts memberTexts(const json &member) {
    const QString name = textOf(member, "name");
    const QString email = textOf(member, "email");
    QStringList parts;
    // The email goes into the subtitle only when the name takes the title; otherwise it would show
    // twice. An invited member without a name has the email as title and "Member · invited, not
    // signed in yet" below it.
    if (!name.isEmpty())
        parts.append(email);
    parts.append(textOf(member, "role") == QLatin1String("owner") ? QStringLiteral("Owner") : QStringLiteral("Member"));
    if (textOf(member, "status") == QLatin1String("invited"))
        parts.append(QStringLiteral("invited, not signed in yet"));
    return MemberTexts{idOf(member), name.isEmpty() ? email : name, parts.join(QStringLiteral(" · ")), email};
}

}  // namespace

namespace {

// The order is fixed: role Qt::UserRole + 1 + k belongs to entry k, and data() picks its value by
// the same k. A new role needs a matching place there.
const QList<QByteArray> memberRoles = {"id", "title", "subtitle", "email", "canRemove"};

// Gives the same text as idOf(), as a std::string for the comparison in show(). A member without a
// usable id gets an empty key but still has a row.
std::string idKey(const json &member) {
    const auto id = member.find("id");
    if (id == member.end())
        return std::string();
    return id->is_string() ? id->get<std::string>() : id->is_number() ? id->dump() : std::string();
}

}  // namespace

TeamMemberRows::TeamMemberRows(QObject *parent) : QAbstractListModel(parent) {}

int TeamMemberRows::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QHash<int, QByteArray> TeamMemberRows::roleNames() const {
    QHash<int, QByteArray> names;
    for (int k = 0; k < memberRoles.size(); ++k)
        names.insert(Qt::UserRole + 1 + k, memberRoles[k]);
    return names;
}

// Turns a row into its member through _at, since skipped non-objects make the two numberings
// differ: in an answer of object, null, object, row 1 is element 2. Null means there is no such
// row or no answer behind it.
const json *TeamMemberRows::_member(int row) const {
    if (!_members || row < 0 || row >= count() || std::size_t(_at[std::size_t(row)]) >= _members->size())
        return nullptr;
    return &(*_members)[std::size_t(_at[std::size_t(row)])];
}

QVariant TeamMemberRows::data(const QModelIndex &index, int role) const {
    const json *member = index.isValid() ? _member(index.row()) : nullptr;
    const int k = role - (Qt::UserRole + 1);
    if (!member || k < 0 || k >= memberRoles.size())
        return QVariant();
    // canRemove is the same for each row: it tells whether the signed-in person is an owner, not
    // anything about the member.
    if (k == 4)
        return _owner;
    const MemberTexts texts = memberTexts(*member);
    // Same order as the first four entries of memberRoles; k is at most 3 here because 4 has
    // already returned.
    const QString *values[] = {&texts.id, &texts.title, &texts.subtitle, &texts.email};
    return *values[k];
}

QVariantMap TeamMemberRows::get(int row) const {
    QVariantMap map;
    if (!_member(row))
        return map;
    for (int k = 0; k < memberRoles.size(); ++k)
        map.insert(QString::fromLatin1(memberRoles[k]), data(index(row), Qt::UserRole + 1 + k));
    return map;
}

QString TeamMemberRows::idAt(int row) const {
    return row >= 0 && row < count() ? QString::fromStdString(_ids[std::size_t(row)]) : QString();
}

// Finds the common start (head) and common end (tail) of the old and new id lists and replaces
// only the middle. With ids 1, 2, 3, 4 becoming 1, 2, 4, head is 2 and tail is 1, so row 2 is
// removed, nothing is inserted, and rows 0 to 1 and row 2 are then announced as changed.
void TeamMemberRows::show(std::shared_ptr<JsonEntry> entry, const json *members, bool owner) {
    std::vector<int> at;
    std::vector<std::string> ids;
    if (members && members->is_array()) {
        at.reserve(members->size());
        ids.reserve(members->size());
        for (std::size_t i = 0; i < members->size(); ++i) {
            const json &member = (*members)[i];
            if (!member.is_object())
                continue;
            at.push_back(int(i));
            ids.push_back(idKey(member));
        }
    }

    // The members before and after the change stay; what lies between is
    // replaced. A member added or removed is one insert or one removal.
    const std::size_t before = _ids.size();
    const std::size_t after = ids.size();
    std::size_t head = 0;
    while (head < before && head < after && _ids[head] == ids[head])
        ++head;
    // The tail may only use what the head left over, so no row counts twice. For 1, 1 becoming 1,
    // head is 1 and the new list has nothing left, so tail stays 0 and one row is removed.
    std::size_t tail = 0;
    while (tail < before - head && tail < after - head && _ids[before - 1 - tail] == ids[after - 1 - tail])
        ++tail;

    // The kept rows read the new answer from here on.
    _entry = std::move(entry);
    _members = members && members->is_array() ? members : nullptr;
    _owner = owner;
    // The kept members' places in the new answer, before any view is told.
    std::copy(at.begin(), at.begin() + std::ptrdiff_t(head), _at.begin());
    // The tail is written at the old end, as the rows between have not been removed yet. In the
    // example above _at goes from 0, 1, 2, 3 to 0, 1, 2, 2, and the removal then leaves 0, 1, 2.
    std::copy(at.end() - std::ptrdiff_t(tail), at.end(), _at.end() - std::ptrdiff_t(tail));
    if (head + tail < before) {
        // Qt takes the last row inclusively, hence the - 1. Both lists shrink between the begin
        // and end calls, so count() is right when views are told.
        beginRemoveRows(QModelIndex(), int(head), int(before - tail - 1));
        _ids.erase(_ids.begin() + std::ptrdiff_t(head), _ids.end() - std::ptrdiff_t(tail));
        _at.erase(_at.begin() + std::ptrdiff_t(head), _at.end() - std::ptrdiff_t(tail));
        endRemoveRows();
    }
    if (head + tail < after) {
        // The removal is finished by now, so the new rows go in at head, directly before the kept
        // tail.
        beginInsertRows(QModelIndex(), int(head), int(after - tail - 1));
        _ids.insert(_ids.begin() + std::ptrdiff_t(head), ids.begin() + std::ptrdiff_t(head),
                    ids.end() - std::ptrdiff_t(tail));
        _at.insert(_at.begin() + std::ptrdiff_t(head), at.begin() + std::ptrdiff_t(head),
                   at.end() - std::ptrdiff_t(tail));
        endInsertRows();
    }
    // Kept rows are told once, as one range: a view updates only the rows it made.
    if (head + tail > 0) {
        // The ids are equal, but names, roles, statuses or the owner flag may differ, so kept rows
        // have to be read again. Row numbers here are those of the new list.
        if (head > 0)
            emit dataChanged(index(0), index(int(head) - 1));
        if (tail > 0)
            emit dataChanged(index(int(after - tail)), index(int(after) - 1));
    }
    // Replacing one member by another leaves the count alone and sends no countChanged.
    if (before != after)
        emit countChanged();
}

TeamSectionState::TeamSectionState(QObject *parent, AppState *state)
    : QObject(parent), _state(state ? state : AppState::instance()), _members(new TeamMemberRows(this)) {
    // Without a state _entry stays null. The getters allow for that: not loading, not failed, no
    // name, not an owner.
    if (!_state)
        return;
    _entry = SettingsEntries::of(_state)->workspaceProvider();
    // The rows follow the workspace (an error hides it); loading changes only the placeholder.
    connect(_entry.get(), &AsyncValue::valueChanged, this, &TeamSectionState::_onEntry);
    connect(_entry.get(), &AsyncValue::errorChanged, this, &TeamSectionState::_onEntry);
    connect(_entry.get(), &AsyncValue::loadingChanged, this, &TeamSectionState::changed);
    // Takes in a value the entry may already hold, for which no signal would come.
    _onEntry();
}

void TeamSectionState::_onEntry() {
    // The pointer leads into the entry's own data, so it is fetched anew on each change and passed
    // on together with the entry that owns it.
    const json *w = _workspace();
    _members->show(_entry, w && w->contains("members") ? &(*w)["members"] : nullptr, isOwner());
    emit changed();
}

// An error counts as no workspace even if older data is still there, which empties the name, the
// owner flag and the rows together.
const json *TeamSectionState::_workspace() const {
    if (!_entry || !_entry->error().isEmpty())
        return nullptr;
    const json *data = _entry->data();
    return data && data->is_object() ? data : nullptr;
}

// True only before the first value: fetching again with a value in place does not bring the
// placeholder back.
bool TeamSectionState::loading() const { return _entry && !_entry->hasValue() && _entry->error().isEmpty(); }

bool TeamSectionState::failed() const { return _entry && !_entry->error().isEmpty(); }

QString TeamSectionState::errorText() const { return _entry ? _entry->error() : QString(); }

QString TeamSectionState::workspaceName() const { return _workspace() ? textOf(*_workspace(), "name") : QString(); }

bool TeamSectionState::isOwner() const {
    return _workspace() && textOf(*_workspace(), "your_role") == QLatin1String("owner");
}

QString TeamSectionState::footer() const {
    if (isOwner())
        return QStringLiteral(
            "Invite people by email. When they sign up or sign in with that email (email or Google), "
            "they join this workspace and see its clients. Removing someone signs them out "
            "everywhere.");
    return QStringLiteral("Only owners can invite or remove people.");
}

// The section may be closed while the call runs, so it is held by a QPointer and no member is
// touched after the wait without a check. The parameter call lives in this coroutine's frame,
// which keeps the captures of the lambda alive until its task is done.
QCoro::Task<bool> TeamSectionState::act(std::function<QCoro::Task<json>()> call, QString success) {
    QPointer<TeamSectionState> self(this);
    QPointer<AppState> state = _state;
    QCoro::Task<json> pending = call();
    if (!co_await callAndNotify(self, std::move(pending)))
        co_return false;
    // Done even when the section is gone, because other users of these entries need the new values
    // too. Only the notice depends on the section.
    if (state) {
        SettingsEntries::of(state)->invalidateWorkspace();
        state->meProvider()->invalidate();
    }
    if (self)
        Feedback::instance()->showNotice(success);
    co_return true;
}

QCoro::Task<> TeamSectionState::renameTask(QQuickItem *context) {
    QPointer<TeamSectionState> self(this);
    const QString title = QString::fromUtf8("Rename workspace");
    const QString placeholder = QString::fromUtf8("Workspace name");
    const QString current = workspaceName();
    const std::optional<QString> name = co_await settings_sheets::ask(context, title, placeholder, current);
    // The sheet can stay open for long, so both the section and its state are checked again before
    // use. An empty or blank name has already become none in ask().
    if (!name || !self || !self->_state)
        co_return;
    QPointer<AppState> state = self->_state;
    json body = json::object();
    body["name"] = name->toStdString();
    std::function<QCoro::Task<json>()> call = [state, body]() -> QCoro::Task<json> {
        const QString path = QString::fromUtf8("/api/workspace");
        const json answer = co_await state->apiProvider()->patch(path, body);
        co_return answer;
    };
    const QString notice = QString::fromUtf8("Renamed");
    co_await self->act(call, notice);
}

QCoro::QmlTask TeamSectionState::rename(QQuickItem *context) { return renameTask(context); }

QCoro::Task<> TeamSectionState::inviteTask(QQuickItem *context) {
    QPointer<TeamSectionState> self(this);
    const QString title = QString::fromUtf8("Invite a teammate");
    const QString placeholder = QString::fromUtf8("Their email");
    const QString initial;
    const QString type = QString::fromUtf8("email");
    const std::optional<QString> email = co_await settings_sheets::ask(context, title, placeholder, initial, type);
    // None covers a cancelled sheet and a blank address alike; no request is sent for either.
    if (!email || !self)
        co_return;
    co_await self->sendInvite(*email);
}

QCoro::Task<> TeamSectionState::sendInvite(QString email) {
    if (!_state)
        co_return;
    QPointer<AppState> state = _state;
    json body = json::object();
    body["email"] = email.toStdString();
    // The role is fixed: an invite from here never makes an owner.
    body["role"] = "member";
    std::function<QCoro::Task<json>()> call = [state, body]() -> QCoro::Task<json> {
        const QString path = QString::fromUtf8("/api/workspace/members");
        const json answer = co_await state->apiProvider()->post(path, body);
        co_return answer;
    };
    const QString notice = QString::fromUtf8("Invited. Ask them to sign in with ") + email + QString::fromUtf8(".");
    co_await act(call, notice);
}

QCoro::QmlTask TeamSectionState::invite(QQuickItem *context) { return inviteTask(context); }

QCoro::Task<> TeamSectionState::removeTask(QString memberId) {
    if (!_state)
        co_return;
    QString email;
    bool found = false;
    // The email for the question is looked up before the wait, while the rows still match what the
    // user picked. An id that is no longer listed ends here, without a question or a request.
    for (int i = 0; i < _members->count() && !found; ++i) {
        if (_members->idAt(i) == memberId) {
            email = _members->get(i).value(QStringLiteral("email")).toString();
            found = true;
        }
    }
    if (!found)
        co_return;
    QPointer<TeamSectionState> self(this);
    QPointer<AppState> state = _state;
    const QString title = QString::fromUtf8("Remove ") + email + QString::fromUtf8("?");
    const QString message = QString::fromUtf8("They are signed out everywhere and lose access to this workspace.");
    const QString confirm = QString::fromUtf8("Remove");
    const bool confirmed = co_await Feedback::instance()->askDestructive(confirm, message, title);
    // Rows, section and state may all have changed while the question was open; the request needs
    // only the id, which the coroutine holds as its own copy.
    if (!confirmed || !self || !state)
        co_return;
    // Encoding keeps the id within one path segment: a/b is sent as a%2Fb.
    const QString path =
        QString::fromUtf8("/api/workspace/members/") + QString::fromUtf8(QUrl::toPercentEncoding(memberId));
    std::function<QCoro::Task<json>()> call = [state, path]() -> QCoro::Task<json> {
        const json answer = co_await state->apiProvider()->del(path);
        co_return answer;
    };
    const QString notice = QString::fromUtf8("Removed");
    co_await self->act(call, notice);
}

QCoro::QmlTask TeamSectionState::remove(const QString &memberId) { return removeTask(memberId); }
