/*
 * Answers the page's property reads straight from cached entries in the shared application state
 * and keeps no copy of the client's data. setClientId() has to pick the entries first; until then
 * the getters that read the client return empty or default values. Changes to the client entry,
 * the server info or the kind of user all surface as one changed() signal. The tasks run the other
 * way: they send a request and, on success, all but the connect step run syncAfterChange(), so new
 * values come back through the same entries. What they use of the page or for the sync after an
 * await goes through guarded pointers.
 */
#include "features/clients/client_detail.h"

#include "base/async.h"
#include "base/format.h"
#include "base/sign_in_window.h"
#include "core/widgets/call_and_notify.h"
#include "core/widgets/feedback.h"
#include "data/api/api_client.h"
#include "features/clients/client_records.h"
#include "platform/platform_messenger.h"
#include "state/providers.h"
#include "state/server_info.h"

#include <QDate>
#include <QLocale>

// Without a passed state the shared instance is used. With neither, nothing is connected, and the
// getters and tasks below each test _state before using it.
ClientDetailState::ClientDetailState(QObject *parent, AppState *state)
    : QObject(parent), _state(state ? state : AppState::instance()) {
    if (!_state)
        return;
    // isClient() decides several other properties (the test rows, the staff sections, the accounts
    // footer), so a change of user kind is passed on as changed(), which they all notify with.
    connect(_state, &AppState::isClientProviderChanged, this, &ClientDetailState::changed);
    if (ServerInfoEntry *info = serverInfoProvider(_state))
        connect(info, &AsyncValue::valueChanged, this, &ClientDetailState::changed);
}

// Setting the same id again does nothing while its entry exists, but looks it up anew if there was
// none or it has since been destroyed. The old entry's connection is dropped before the new one is
// made; otherwise the previous client would keep triggering changed(). Only the client entry is
// watched here, not the account list.
void ClientDetailState::setClientId(const QString &id) {
    if (id == _clientId && _client)
        return;
    _clientId = id;
    disconnect(_clientWatch);
    _client = _state ? _state->clientByIdProvider(id) : nullptr;
    _accounts = _state ? _state->accountsForClientProvider(id) : nullptr;
    if (_client)
        _clientWatch = connect(_client, &RecordEntry::valueChanged, this, &ClientDetailState::changed);
    emit clientIdChanged();
    emit changed();
}

std::optional<Client> ClientDetailState::client() const { return _client ? _client->current() : std::nullopt; }

QList<Account> ClientDetailState::accounts() const { return _accounts ? _accounts->items() : QList<Account>(); }

QString ClientDetailState::name() const {
    const auto c = client();
    return c ? c->name : QString();
}

QString ClientDetailState::zoneShort() const {
    const auto c = client();
    return c ? format::shortZone(c->timezone) : QString();
}

// Posting times "09:00" and "17:30" give "Queue: 09:00, 17:30". A missing client and one without
// times read the same.
QString ClientDetailState::queueText() const {
    const auto c = client();
    if (!c || c->postingTimes.isEmpty())
        return QStringLiteral("No queue times");
    return QStringLiteral("Queue: ") + c->postingTimes.join(QStringLiteral(", "));
}

QString ClientDetailState::notes() const {
    const auto c = client();
    return c ? c->notes : QString();
}

bool ClientDetailState::archived() const {
    const auto c = client();
    return c && c->archived;
}

bool ClientDetailState::isClient() const { return _state && _state->isClientProvider(); }

// Reads false until the server info entry holds data, so showsTestRows() stays false until then
// too.
bool ClientDetailState::dryRun() const {
    ServerInfoEntry *info = _state ? serverInfoProvider(_state) : nullptr;
    const ServerInfo *data = info ? info->data() : nullptr;
    return data && data->dryRun;
}

QString ClientDetailState::accountsFooter() const {
    if (isClient())
        return QStringLiteral("Instagram accounts must be Business or Creator accounts.");
    return QStringLiteral(
               "Instagram accounts must be Business or Creator accounts, and (while the Meta app is in "
               "development mode) added as testers. To let ") +
           name() + QStringLiteral(" connect their own accounts, send them a connect link (below).");
}

QString ClientDetailState::connectLinksFooter() const {
    const QString n = name();
    return QStringLiteral("A private, expiring page where ") + n +
           QStringLiteral(
               " taps “Connect Instagram” or “Connect X” and signs in themselves. No login or app needed. "
               "Anyone with the link can connect accounts to ") +
           n + QStringLiteral(" until it expires, so send it only to them.");
}

QString ClientDetailState::approvalLinksFooter() const {
    return QStringLiteral("A private, expiring page where ") + name() +
           QStringLiteral(
               " can preview upcoming posts and approve or request changes. No login needed — anyone "
               "with the link can see it until it expires.");
}

// The locale is fixed to English, so in March this is "Review for March" whatever language the
// device uses.
QString ClientDetailState::approvalLabel() const {
    return QStringLiteral("Review for ") +
           QLocale(QLocale::English).standaloneMonthName(QDate::currentDate().month(), QLocale::LongFormat);
}

// The filter compares against ASCII ranges, so accented letters are dropped, not converted: "Café
// No. 5" on "x" with 2 accounts becomes "cafno5_x3". Any platform other than "x" gets "_ig".
QString ClientDetailState::testHandle(const QString &clientName, const QString &platform, int accounts) {
    QString handle;
    for (const QChar ch : clientName.toLower())
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'))
            handle.append(ch);
    handle += platform == QLatin1String("x") ? QStringLiteral("_x") : QStringLiteral("_ig");
    return handle + QString::number(accounts + 1);
}

// Fills a throwaway Account so that the display name comes from Account::platformName() and the
// mapping is not repeated here.
QString ClientDetailState::platformName(const QString &platform) {
    Account account;
    account.platform = platform;
    return account.platformName();
}

namespace {

// One row ties a server status to both its label and its tone, so the two cannot drift apart. The
// texts are read as Latin-1, so keep them to plain ASCII.
struct StatusLook {
    const char *status;
    const char *label;
    const char *tone;
};

// Any status not listed reads as disconnected.
const StatusLook &lookOf(const QString &status) {
    static const StatusLook looks[] = {{"connected", "Connected", "success"},
                                       {"expiring", "Expiring soon", "info"},
                                       {"reconnect_required", "Reconnect needed", "danger"},
                                       {"", "Disconnected", "neutral"}};
    for (const StatusLook &look : looks)
        if (status == QLatin1String(look.status))
            return look;
    // The fallback is picked by index: a row added to the table must not move the disconnected row
    // away from position 3 unless this changes too. For example, a status "paused" ends up here
    // and shows as "Disconnected" in "neutral".
    return looks[3];
}

}  // namespace

QString ClientDetailState::statusLabel(const QString &status) { return QString::fromLatin1(lookOf(status).label); }

QString ClientDetailState::statusTone(const QString &status) { return QString::fromLatin1(lookOf(status).tone); }

// The server's own detail text wins over everything else, then the expiry date if there is one,
// then the bare platform name. The date is taken after conversion to local time: a token expiring
// on Dec 14, 2026 at 23:30 UTC reads "Dec 15, 2026" on a device one hour ahead of UTC.
QString ClientDetailState::accountSubtitle(const QString &statusDetail, const QString &platformName,
                                           const QDateTime &tokenExpiresAt) {
    if (!statusDetail.isEmpty())
        return statusDetail;
    if (!tokenExpiresAt.isValid())
        return platformName;
    // The English medium date ("Dec 14, 2026") in device local time.
    return platformName + QStringLiteral(" · access until ") +
           QLocale(QLocale::English).toString(tokenExpiresAt.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

// Asks the server for a sign-in address and opens it. The platform is taken by value because a
// coroutine's reference parameters may dangle once it has suspended. This task does not sync: the
// account does not exist until the user finishes signing in.
QCoro::Task<> ClientDetailState::connectTask(QString platform) {
    if (!_state)
        co_return;
    QPointer<ClientDetailState> self(this);
    AppState *state = _state;
    const QString path =
        QString::fromUtf8("/api/clients/") + _clientId + QString::fromUtf8("/accounts/connect/") + platform;
    QCoro::Task<json> call = state->apiProvider()->post(path);
    const std::optional<json> answer = co_await callAndNotify(self, std::move(call));
    if (!answer)
        co_return;
    QString address;
    // The key and its type are tested first because at() throws on a missing key and
    // get<std::string>() on a value that is not a string.
    if (answer->is_object() && answer->contains("authorize_url") && answer->at("authorize_url").is_string())
        address = QString::fromStdString(answer->at("authorize_url").get<std::string>());
    SignInWindow window(state->messenger());
    try {
        co_await window.open(address);
    } catch (const PlatformException &) {
        // Whether the page opened is not used: the hint below still applies.
    }
    if (self)
        Feedback::instance()->showNotice(QString::fromUtf8("Sign in to ") + platformName(platform) +
                                         QString::fromUtf8(" in the window that opened. The account appears here "
                                                           "when you are done."));
}

// The handle's number comes from the cached accounts of all platforms together: a client "Acme"
// with one Instagram and one X account gets "acme_ig3" next. It is worked out before the request,
// from the list as it stands then.
QCoro::Task<> ClientDetailState::addTestAccountTask(QString platform) {
    const std::optional<Client> c = client();
    if (!_state || !c)
        co_return;
    QPointer<ClientDetailState> self(this);
    QPointer<AppState> state = _state;
    json body = json::object();
    body["platform"] = platform.toStdString();
    body["handle"] = testHandle(c->name, platform, int(accounts().size())).toStdString();
    const QString path = QString::fromUtf8("/api/clients/") + _clientId + QString::fromUtf8("/accounts/dev");
    QCoro::Task<json> call = state->apiProvider()->post(path, body);
    // Tests whether there is an answer at all, not what it contains.
    if (!co_await callAndNotify(self, std::move(call)))
        co_return;
    // Only the state is checked, so the cache is still brought up to date if the page closed
    // during the request.
    if (state)
        co_await syncAfterChange(state);
}

QCoro::Task<> ClientDetailState::disconnectTask(QString accountId) {
    if (!_state)
        co_return;
    // A copy is kept because the cached list may change while the question is open. An id that is
    // not in the list ends the task without asking.
    std::optional<Account> account;
    for (const Account &a : accounts())
        if (a.id == accountId)
            account = a;
    if (!account)
        co_return;
    QPointer<ClientDetailState> self(this);
    QPointer<AppState> state = _state;
    const QString title = QString::fromUtf8("Disconnect @") + account->handle + QString::fromUtf8("?");
    const QString message = QString::fromUtf8("Scheduled posts to this account will fail until you connect it again.");
    const QString confirm = QString::fromUtf8("Disconnect");
    const bool confirmed = co_await Feedback::instance()->askDestructive(confirm, message, title);
    // The user may take any length of time to answer, so page and state are both checked again
    // before anything is deleted.
    if (!confirmed || !self || !state)
        co_return;
    // The path uses the client id stored in the account, not _clientId, so switching the page to
    // another client during the question cannot redirect the deletion.
    const QString path =
        QString::fromUtf8("/api/clients/") + account->clientId + QString::fromUtf8("/accounts/") + account->id;
    QCoro::Task<json> call = state->apiProvider()->del(path);
    if (!co_await callAndNotify(self, std::move(call)))
        co_return;
    if (state)
        co_await syncAfterChange(state);
}

// Sends the opposite of the cached flag as an absolute value: a second call before the cache is
// refreshed repeats the same request instead of undoing the first. If patch() throws, the sync is
// skipped and the exception leaves the task. After the await only locals are used, so no guard on
// the page is needed.
QCoro::Task<> ClientDetailState::toggleArchivedTask() {
    const std::optional<Client> c = client();
    if (!_state || !c)
        co_return;
    QPointer<AppState> state = _state;
    json body = json::object();
    body["archived"] = !c->archived;
    const QString path = QString::fromUtf8("/api/clients/") + c->id;
    co_await state->apiProvider()->patch(path, body);
    if (state)
        co_await syncAfterChange(state);
}

// The QmlTask wrappers let QML wait for the end of a task; toggleArchived() below hands nothing
// back.
QCoro::QmlTask ClientDetailState::connectAccount(const QString &platform) { return connectTask(platform); }

QCoro::QmlTask ClientDetailState::addTestAccount(const QString &platform) { return addTestAccountTask(platform); }

QCoro::QmlTask ClientDetailState::disconnectAccount(const QString &accountId) { return disconnectTask(accountId); }

void ClientDetailState::toggleArchived() { async::spawn(toggleArchivedTask()); }
