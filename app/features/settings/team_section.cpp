#include "features/settings/team_section.h"

#include "core/widgets/feedback.h"
#include "data/api/api_client.h"
#include "data/api/api_exception.h"
#include "features/settings/settings_sheets.h"
#include "state/providers.h"

#include <QUrl>
#include <QVariantMap>

namespace {

QString textOf(const json &object, const char *key) {
    if (object.is_object() && object.contains(key) && object[key].is_string())
        return QString::fromStdString(object[key].get<std::string>());
    return QString();
}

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
    if (!name.isEmpty())
        parts.append(email);
    parts.append(textOf(member, "role") == QLatin1String("owner") ? QStringLiteral("Owner") : QStringLiteral("Member"));
    if (textOf(member, "status") == QLatin1String("invited"))
        parts.append(QStringLiteral("invited, not signed in yet"));
    return MemberTexts{idOf(member), name.isEmpty() ? email : name, parts.join(QStringLiteral(" · ")), email};
}

}  // namespace

TeamMemberRows::TeamMemberRows(QObject *parent)
    : RecordListModel({"id", "title", "subtitle", "email", "canRemove"}, true, parent) {}

void TeamMemberRows::show(const json *members, bool owner) {
    QList<Row> next;
    if (members && members->is_array()) {
        next.reserve(qsizetype(members->size()));
        for (const json &member : *members) {
            if (!member.is_object())
                continue;
            const MemberTexts texts = memberTexts(member);
            Row row;
            row.id = texts.id;
            row.values = {texts.id, texts.title, texts.subtitle, texts.email, owner};
            row.fingerprint = (texts.id + QChar(0x1f) + texts.title + QChar(0x1f) + texts.subtitle + QChar(0x1f) +
                               texts.email + QChar(owner ? u'1' : u'0'))
                                  .toUtf8();
            next.append(std::move(row));
        }
    }
    applyRows(std::move(next));
}

TeamSectionState::TeamSectionState(QObject *parent, AppState *state)
    : QObject(parent), _state(state ? state : AppState::instance()), _members(new TeamMemberRows(this)) {
    if (!_state)
        return;
    _entry = SettingsEntries::of(_state)->workspaceProvider();
    // The rows follow the workspace (an error hides it); loading changes only the placeholder.
    connect(_entry.get(), &AsyncValue::valueChanged, this, &TeamSectionState::_onEntry);
    connect(_entry.get(), &AsyncValue::errorChanged, this, &TeamSectionState::_onEntry);
    connect(_entry.get(), &AsyncValue::loadingChanged, this, &TeamSectionState::changed);
    _onEntry();
}

void TeamSectionState::_onEntry() {
    const json *w = _workspace();
    _members->show(w && w->contains("members") ? &(*w)["members"] : nullptr, isOwner());
    emit changed();
}

const json *TeamSectionState::_workspace() const {
    if (!_entry || !_entry->error().isEmpty())
        return nullptr;
    const json *data = _entry->data();
    return data && data->is_object() ? data : nullptr;
}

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

QCoro::Task<bool> TeamSectionState::act(std::function<QCoro::Task<json>()> call, QString success) {
    QPointer<TeamSectionState> self(this);
    QPointer<AppState> state = _state;
    try {
        co_await call();
    } catch (const ApiException &e) {
        if (self)
            Feedback::instance()->showNotice(e.message(), true);
        co_return false;
    }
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
    if (!confirmed || !self || !state)
        co_return;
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
