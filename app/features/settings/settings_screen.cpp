/*
 * Supplies the settings page with its texts and flags and runs the actions behind its rows.
 * KnownRole condenses sign-in and person changes into one role; each change of it makes the page
 * take or drop the shared server settings entry, which the row getters read through _settings().
 * Actions send a request through callAndNotify() and stop when it gives no result; a successful
 * patch invalidates the entry, so the rows follow the server and not the tap. Since page and
 * application state can go away during any wait, the coroutines hold QPointers and test them after
 * resuming.
 */
#include "features/settings/settings_screen.h"

#include "base/async.h"
#include "base/platform_info.h"
#include "core/widgets/call_and_notify.h"
#include "core/widgets/feedback.h"
#include "data/api/api_client.h"
#include "data/api/api_exception.h"
#include "features/settings/settings_sheets.h"
#include "platform/platform_messenger.h"
#include "state/providers.h"
#include "state/save_file.h"
#include "state/server_info.h"

#include <QDateTime>
#include <QVariantMap>

namespace {

// The choices of the two action sheets, in their order; -1 turns the value off.
QList<int> digestHours() { return QList<int>({7, 8, 9, 18, -1}); }
QList<int> retentionDays() { return QList<int>({-1, 365, 730, 1825}); }

// Without a state this throws instead of returning an empty answer, so the entry sees a failed
// load. The path is taken by value because the coroutine keeps it across the wait.
QCoro::Task<json> fetchJson(QPointer<AppState> state, QString path) {
    if (!state)
        throw ApiException(0, QString::fromLatin1("signed_out"), QString::fromLatin1("Not signed in."));
    // Handed on, not copied: a workspace answer may hold very many members.
    co_return co_await state->apiProvider()->get(path);
}

// The workspace as QML reads it, without its members: the team rows read
// those from the answer, and a workspace may have very many.
QVariant workspaceVariant(const json &workspace) {
    // An answer that is not an object has no members to leave out, so it is converted whole.
    if (!workspace.is_object())
        return state_detail::jsonToVariant(workspace, state_detail::WholeNull::null);
    QVariantMap out;
    for (auto it = workspace.begin(); it != workspace.end(); ++it)
        if (it.key() != "members")
            out.insert(QString::fromStdString(it.key()),
                       state_detail::jsonToVariant(it.value(), state_detail::WholeNull::null));
    return out;
}

// A number or text of the server's answer as the notices show it.
QString shown(const json &object, const char *key) {
    // A missing or null key gives empty text, so the notices can be put together without checking
    // each part.
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return QString();
    const json &v = object[key];
    // Text is taken bare, since dump() would put it in quotes; a number such as 42 dumps as "42".
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

}  // namespace

// ---- entries ----

SettingsEntries::SettingsEntries(AppState *state)
    : QObject(state), _serverSettings(
                          [s = QPointer<AppState>(state)](int) {
                              // The int key is ignored: the accessors in the header only ask for
                              // key 0, so each family serves a single entry.
                              const QString path = QStringLiteral("/api/settings");
                              return fetchJson(s, path);
                          },
                          AsyncRetention::dropWhenUnused),
      _workspace(
          [s = QPointer<AppState>(state)](int) {
              // workspaceVariant shapes only the form QML reads; C++ readers of the entry still
              // get the members.
              const QString path = QStringLiteral("/api/workspace");
              return fetchJson(s, path);
          },
          AsyncRetention::dropWhenUnused, workspaceVariant) {}

SettingsEntries *SettingsEntries::of(AppState *state) {
    if (!state)
        return nullptr;
    // The name is left empty because Q_OBJECT lets findChild() match by type. A second holder
    // under the same state would split the entries, and invalidating one would not reach screens
    // that hold the other.
    if (auto *existing = state->findChild<SettingsEntries *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SettingsEntries(state);
}

// ---- the person's role ----

KnownRole::KnownRole(AppState *state, QObject *parent) : QObject(parent), _state(state) {
    // With no state nothing is connected and the role stays unknown, so all the role questions
    // answer false.
    if (!_state)
        return;
    MeNotifier *me = _state->meProvider();
    connect(me, &MeNotifier::stateChanged, this, [this] { _update(false); });
    connect(me, &MeNotifier::valueChanged, this, [this] { _update(false); });
    // A change of sign-in status passes true, so the role of the previous sign-in is not carried
    // through the next load. The two person signals above pass false and let a reload keep it.
    connect(_state->authProvider(), &AuthNotifier::statusChanged, this, [this] { _update(true); });
    _update(false);
}

void KnownRole::_update(bool forget) {
    // The old values are kept for the comparison at the end, so changed() is emitted at most once
    // per update and not at all when nothing differs.
    const bool wasKnown = _known, wasClient = _client, wasPlatform = _platform;
    if (forget)
        _known = false;
    MeNotifier *me = _state ? _state->meProvider() : nullptr;
    const bool signedIn = _state && _state->authProvider()->signedIn();
    // Signed out or failed means unknown. _client and _platform may keep old values then, which is
    // harmless because the accessors test _known first.
    if (!me || !signedIn || !me->error().isEmpty()) {
        _known = false;
    } else if (me->hasValue() && !me->loading()) {
        // Only a settled value sets the role. When a known staff member's data reloads, neither
        // branch runs and _known stays true; after a forget during a load it stays false until the
        // load settles.
        _known = true;
        _client = me->isClient();
        _platform = me->isPlatform();
    }
    // Still loading: what was known for this sign-in stays.
    if (_known != wasKnown || _client != wasClient || _platform != wasPlatform)
        emit changed();
}

// ---- the screen ----

SettingsScreenState::SettingsScreenState(QObject *parent, AppState *state)
    : QObject(parent), _state(state ? state : AppState::instance()) {
    // QML creates the page without arguments, so the state then comes from AppState::instance().
    // If that is null too, the getters fall back to empty or default values.
    if (!_state)
        return;
    _role = new KnownRole(_state, this);
    // Slots run in the order they were connected: _followRole() has taken or dropped the entry
    // before roleChanged makes QML read the sections again.
    connect(_role, &KnownRole::changed, this, &SettingsScreenState::_followRole);
    connect(_role, &KnownRole::changed, this, &SettingsScreenState::roleChanged);

    MeNotifier *me = _state->meProvider();
    connect(me, &MeNotifier::valueChanged, this, &SettingsScreenState::personChanged);

    SettingsNotifier *settings = _state->settingsProvider();
    connect(settings, &SettingsNotifier::themeModeChanged, this, &SettingsScreenState::themeChanged);
    // serverUrl shares its notify signal with the online state and the pending count, so a
    // settings change is announced as syncChanged.
    connect(settings, &SettingsNotifier::settingsChanged, this, &SettingsScreenState::syncChanged);

    if (ServerInfoEntry *info = serverInfoProvider(_state))
        connect(info, &AsyncValue::valueChanged, this, &SettingsScreenState::serverInfoChanged);
    connect(_state->repoProvider(), &Repository::onlineChanged, this, &SettingsScreenState::syncChanged);
    connect(_state->pendingCountProvider(), &RecordEntry::valueChanged, this, &SettingsScreenState::syncChanged);
    // KnownRole made its first update in its constructor, before anything was connected to it, so
    // a role already known is picked up here.
    _followRole();
}

void SettingsScreenState::_followRole() {
    // Only staff watch the server settings; a client login never asks for them.
    if (showsStaff() && !_serverSettings) {
        // Holding the shared pointer is what keeps the entry in being, as the family drops entries
        // that nobody uses.
        _serverSettings = SettingsEntries::of(_state)->serverSettingsProvider();
        JsonEntry *entry = _serverSettings.get();
        connect(entry, &AsyncValue::valueChanged, this, &SettingsScreenState::serverSettingsChanged);
        connect(entry, &AsyncValue::loadingChanged, this, &SettingsScreenState::serverSettingsChanged);
        connect(entry, &AsyncValue::errorChanged, this, &SettingsScreenState::serverSettingsChanged);
    } else if (!showsStaff() && _serverSettings) {
        // Another screen may still hold the entry after the reset, and without the disconnect its
        // signals would go on reaching this page.
        disconnect(_serverSettings.get(), nullptr, this, nullptr);
        _serverSettings.reset();
    }
    // Emitted even if the entry stayed the same, so the rows are read again whenever it may have
    // come or gone.
    emit serverSettingsChanged();
}

bool SettingsScreenState::showsDryRun() const {
    ServerInfoEntry *info = _state ? serverInfoProvider(_state) : nullptr;
    const ServerInfo *data = info ? info->data() : nullptr;
    return data && data->dryRun;
}

QString SettingsScreenState::versionLine() const {
    QString line =
        QStringLiteral("Marrowby ") + QStringLiteral("0.1.0") + QStringLiteral(" · ") + platform_info::deviceLabel();
    ServerInfoEntry *info = _state ? serverInfoProvider(_state) : nullptr;
    // Until the server info has loaded there is no data, and the line ends with the device label.
    const ServerInfo *data = info ? info->data() : nullptr;
    // A server that names no version adds nothing.
    if (data && !data->version.isEmpty())
        line += QStringLiteral(" · server ") + data->version;
    return line;
}

QString SettingsScreenState::personTitle() const {
    MeNotifier *me = _state ? _state->meProvider() : nullptr;
    if (!me)
        return QString();
    return me->name().isEmpty() ? me->email() : me->name();
}

// Empty when there is no name, because personTitle() already shows the email then.
QString SettingsScreenState::personSubtitle() const {
    MeNotifier *me = _state ? _state->meProvider() : nullptr;
    return me && !me->name().isEmpty() ? me->email() : QString();
}

QString SettingsScreenState::clientId() const { return _state ? _state->meProvider()->clientId() : QString(); }

QString SettingsScreenState::themeMode() const {
    return _state ? _state->settingsProvider()->themeModeName() : QStringLiteral("system");
}

// The one gate for the server settings rows: null without an entry, after a failed load, before
// the first value, or when the answer is not an object. The pointer leads into the entry's own
// data, so use it at once and do not store it.
const json *SettingsScreenState::_settings() const {
    if (!_serverSettings || !_serverSettings->error().isEmpty())
        return nullptr;
    const json *data = _serverSettings->data();
    return data && data->is_object() ? data : nullptr;
}

bool SettingsScreenState::defaultsLoaded() const { return _settings() != nullptr; }

QString SettingsScreenState::zoneText() const { return _settings() ? zoneLabel(*_settings()) : QString(); }

QString SettingsScreenState::digestText() const { return _settings() ? digestLabel(*_settings()) : QString(); }

bool SettingsScreenState::locationTracking() const {
    const json *s = _settings();
    // contains() has to come first, since [] on a const json must not be given a missing key. A
    // value that is not a boolean reads as off.
    return s && s->contains("location_tracking") && (*s)["location_tracking"].is_boolean() &&
           (*s)["location_tracking"].get<bool>();
}

QString SettingsScreenState::retentionText() const { return _settings() ? retentionLabel(*_settings()) : QString(); }

bool SettingsScreenState::online() const { return _state && _state->repoProvider()->online(); }

QString SettingsScreenState::serverUrl() const { return _state ? _state->settingsProvider()->serverUrl() : QString(); }

int SettingsScreenState::pendingCount() const {
    if (!_state)
        return 0;
    // An empty optional means no count has arrived yet; it is shown as 0, the same as nothing
    // waiting.
    const std::optional<qint64> &count = _state->pendingCountProvider()->current();
    return count ? int(*count) : 0;
}

QString SettingsScreenState::zoneLabel(const json &settings) {
    const auto zone = settings.find("timezone");
    if (zone == settings.end() || !zone->is_string())
        return QStringLiteral("UTC");
    // Zone names use underscores for spaces: "America/New_York" is shown as "America/New York".
    return QString::fromStdString(zone->get<std::string>()).replace(u'_', u' ');
}

QString SettingsScreenState::digestLabel(const json &settings) {
    const auto hour = settings.find("digest_hour");
    // The digest is turned off by storing null, which is not an integer and so reads as "Off"
    // here, as does a missing key.
    if (hour == settings.end() || !hour->is_number_integer())
        return QStringLiteral("Off");
    return hourLabel(hour->get<int>());
}

QString SettingsScreenState::retentionLabel(const json &settings) {
    const auto days = settings.find("retention_days");
    if (days == settings.end() || !days->is_number_integer())
        return QStringLiteral("Forever");
    // The stored value is shown in days, so the choice "2 years" comes back as "730 days".
    return QString::number(days->get<qint64>()) + QStringLiteral(" days");
}

QString SettingsScreenState::hourLabel(int hour) {
    // The hour gets no leading zero: 7 gives "7:00", 18 gives "18:00", and the -1 of the choices
    // gives "Off".
    return hour < 0 ? QStringLiteral("Off") : QString::number(hour) + QStringLiteral(":00");
}

QString SettingsScreenState::retentionChoiceLabel(int days) {
    if (days < 0)
        return QStringLiteral("Keep forever");
    // Integer division fits because the choices are whole multiples of 365: 365 gives "1 year",
    // 730 "2 years" and 1825 "5 years".
    return QString::number(days / 365) + QStringLiteral(" year") + (days >= 730 ? QStringLiteral("s") : QString());
}

QString SettingsScreenState::pendingLabel(qint64 count) {
    if (count == 0)
        return QStringLiteral("All changes synced");
    // Only a count of exactly 1 drops the plural: "1 change waiting to sync", but "3 changes
    // waiting to sync".
    return QString::number(count) + QStringLiteral(" change") + (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" waiting to sync");
}

QString SettingsScreenState::signOutMessage(qint64 pending) {
    if (pending == 0)
        return QStringLiteral("Cached data is removed from this device.");
    return QString::number(pending) + QStringLiteral(" unsynced change(s) on this device will be lost.");
}

QString SettingsScreenState::backupFileName(const QDateTime &at) {
    // In the pattern MM is the month and mm the minute, so the case matters. Two backups within
    // the same minute get the same name.
    return QStringLiteral("tamber-backup-") + at.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmm")) +
           QStringLiteral(".db");
}

// ---- steps ----

QCoro::Task<> SettingsScreenState::patchTask(json body) {
    if (!_state)
        co_return;
    QPointer<SettingsScreenState> self(this);
    QPointer<AppState> state = _state;
    QCoro::Task<json> call = state->apiProvider()->patch(QString::fromLatin1("/api/settings"), body);
    // A call without a result ends the step here. Nothing was changed locally, so the rows go on
    // showing the stored value.
    if (!co_await callAndNotify(self, std::move(call)))
        co_return;
    // This depends on the state and not on the page: the setting has changed on the server even if
    // the page has closed, and other screens may share the entry.
    if (state)
        SettingsEntries::of(state)->invalidateServerSettings();
}

void SettingsScreenState::setLocationTracking(bool on) {
    json body = json::object();
    body["location_tracking"] = on;
    async::spawn(patchTask(body));
}

QCoro::Task<> SettingsScreenState::pickHourTask(QQuickItem *context) {
    QPointer<SettingsScreenState> self(this);
    QStringList labels;
    // Labels and values come from one list in one order, so each label stands for the value at its
    // index. A new choice belongs in digestHours() alone.
    const QList<int> values = digestHours();
    for (const int hour : values)
        labels.append(hourLabel(hour));
    const QString title = QString::fromUtf8("Send the daily digest at");
    const std::optional<int> hour = co_await settings_sheets::choose(context, title, labels, values);
    // No choice, or a page closed while the sheet was open, sends nothing.
    if (!hour || !self)
        co_return;
    json body = json::object();
    // The -1 exists only within the app; the server gets null for "Off", and digestLabel() reads
    // that null back as "Off". A choice of 18 is sent as 18.
    if (*hour < 0)
        body["digest_hour"] = nullptr;
    else
        body["digest_hour"] = *hour;
    co_await self->patchTask(body);
}

// QCoro::QmlTask is the form of a coroutine that QML can take; the Task version stays available
// for C++ callers to await.
QCoro::QmlTask SettingsScreenState::pickHour(QQuickItem *context) { return pickHourTask(context); }

QCoro::Task<> SettingsScreenState::pickRetentionTask(QQuickItem *context) {
    QPointer<SettingsScreenState> self(this);
    QStringList labels;
    const QList<int> values = retentionDays();
    for (const int days : values)
        labels.append(retentionChoiceLabel(days));
    const QString title = QString::fromUtf8("Archive entries older than…");
    const std::optional<int> days = co_await settings_sheets::choose(context, title, labels, values);
    if (!days || !self)
        co_return;
    json body = json::object();
    // "Keep forever" travels as null, which retentionLabel() shows as "Forever"; "1 year" is sent
    // as 365.
    if (*days < 0)
        body["retention_days"] = nullptr;
    else
        body["retention_days"] = *days;
    co_await self->patchTask(body);
}

QCoro::QmlTask SettingsScreenState::pickRetention(QQuickItem *context) { return pickRetentionTask(context); }

QCoro::Task<> SettingsScreenState::verifyTask() {
    if (!_state)
        co_return;
    QPointer<SettingsScreenState> self(this);
    QPointer<AppState> state = _state;
    QCoro::Task<json> call = state->apiProvider()->post(QString::fromLatin1("/api/activity/verify"));
    const std::optional<json> reply = co_await callAndNotify(self, std::move(call));
    if (!reply || !self)
        co_return;
    const json &answer = *reply;
    // Only a boolean true counts as intact; a missing key or the text "true" leads to the problem
    // notice. With ok true and checked 120 the notice reads "Activity log intact — 120 entries
    // verified".
    const bool ok =
        answer.is_object() && answer.contains("ok") && answer["ok"].is_boolean() && answer["ok"].get<bool>();
    if (ok)
        Feedback::instance()->showNotice(QString::fromUtf8("Activity log intact — ") + shown(answer, "checked") +
                                         QString::fromUtf8(" entries verified"));
    else
        Feedback::instance()->showNotice(QString::fromUtf8("Problem found at entry ") + shown(answer, "first_bad_id") +
                                             QString::fromUtf8(": ") + shown(answer, "problem"),
                                         true);
}

QCoro::QmlTask SettingsScreenState::verify() { return verifyTask(); }

QCoro::Task<> SettingsScreenState::backupTask() {
    if (!_state)
        co_return;
    QPointer<SettingsScreenState> self(this);
    QPointer<AppState> state = _state;
    // Shown before the download starts, because the next notice has to wait for both the transfer
    // and the save step.
    Feedback::instance()->showNotice(QString::fromUtf8("Preparing backup…"));
    QCoro::Task<QByteArray> call = state->apiProvider()->download(QString::fromLatin1("/api/backup"));
    const std::optional<QByteArray> bytes = co_await callAndNotify(self, std::move(call));
    // The state is tested, not the page, because the messenger comes from the state: the file is
    // still offered if the page closed during the download.
    if (!bytes || !state)
        co_return;
    const QString fileName = backupFileName(QDateTime::currentDateTime());
    const QVariant written = co_await save_file::offer(state->messenger(), fileName, *bytes);
    // An empty result means no file was written, so no success is reported.
    const bool chosen = written.isValid() && !written.isNull() && !written.toString().isEmpty();
    if (chosen && self)
        Feedback::instance()->showNotice(QString::fromUtf8("Backup saved"));
}

QCoro::QmlTask SettingsScreenState::backup() { return backupTask(); }

QCoro::Task<> SettingsScreenState::changePasswordTask(QQuickItem *context) {
    QPointer<SettingsScreenState> self(this);
    const std::optional<std::pair<QString, QString>> typed = co_await settings_sheets::askPasswords(context);
    if (!typed || !self)
        co_return;
    // The parts of typed live in this coroutine's frame, and sendPasswordChange() takes its own
    // copies by value.
    co_await self->sendPasswordChange(typed->first, typed->second);
}

QCoro::Task<> SettingsScreenState::sendPasswordChange(QString current, QString next) {
    if (!_state)
        co_return;
    // UTF-16 code units of the text as typed, spaces included.
    if (next.size() < 12) {
        // Returns before any request is made. Eleven letters are refused and twelve pass, while a
        // character outside the basic plane, such as most emoji, counts as two.
        Feedback::instance()->showNotice(QString::fromUtf8("Use at least 12 characters."), true);
        co_return;
    }
    QPointer<SettingsScreenState> self(this);
    QPointer<AppState> state = _state;
    json body = json::object();
    // toStdString() gives UTF-8, the encoding the json library needs to write a string out.
    body["current_password"] = current.toStdString();
    body["new_password"] = next.toStdString();
    QCoro::Task<json> call = state->apiProvider()->post(QString::fromLatin1("/api/auth/password"), body);
    if (!co_await callAndNotify(self, std::move(call)))
        co_return;
    if (self)
        Feedback::instance()->showNotice(QString::fromUtf8("Password changed. Your other devices were signed out."));
}

QCoro::QmlTask SettingsScreenState::changePassword(QQuickItem *context) { return changePasswordTask(context); }

QCoro::Task<> SettingsScreenState::signOutTask() {
    if (!_state)
        co_return;
    // Only this local guard is used after the dialog, so a confirmed sign-out goes ahead even if
    // the page has been destroyed.
    QPointer<AppState> state = _state;
    const QString title = QString::fromUtf8("Sign out of Marrowby?");
    const QString confirm = QString::fromUtf8("Sign out");
    // The count is read once, before the dialog opens; changes that sync or arrive while it is
    // open do not alter the text.
    const QString message = signOutMessage(pendingCount());
    const bool confirmed = co_await Feedback::instance()->askDestructive(confirm, message, title);
    if (!confirmed || !state)
        co_return;
    co_await state->authProvider()->signOut();
}

QCoro::QmlTask SettingsScreenState::signOut() { return signOutTask(); }

void SettingsScreenState::setTheme(const QString &mode) {
    // A name that themeModeFromName() does not know gives no value, and the current theme stays.
    const std::optional<ThemeMode> parsed = themeModeFromName(mode);
    if (!_state || !parsed)
        return;
    async::spawn(_state->settingsProvider()->setTheme(*parsed));
}

void SettingsScreenState::syncNow() {
    if (_state)
        async::spawn(_state->repoProvider()->syncAll());
}
