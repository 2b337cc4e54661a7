/*
 * Turns the server's costs JSON into checked records, holds one loadable entry per month on the
 * application state, and drives a page that steps through months and exports them. Each step swaps
 * the page's entry and moves its signal connections to the new one; the texts and lists are then
 * computed from that entry whenever they are read. Nothing can be stepped or exported until
 * start() has supplied the state.
 */
#include "features/settings/costs_screen.h"

#include "base/async.h"
#include "base/format.h"
#include "base/instant.h"
#include "core/widgets/call_and_notify.h"
#include "core/widgets/feedback.h"
#include "data/api/api_client.h"
#include "data/models.h"
#include "platform/platform_messenger.h"
#include "state/providers.h"
#include "state/save_file.h"

#include <QLocale>
#include <QVariantMap>

namespace {

const QString entriesName = QStringLiteral("costsEntries");

[[noreturn]] void badReport(const std::string &what) { throw models::ModelError(models::ModelError::Kind::Type, what); }

// Folds an absent key and an explicit null into one null result. The pointer refers into `j`, so
// it must not outlive it.
const json *present(const json &j, const char *key) {
    const auto it = j.find(key);
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

double amountOf(const json &j, const char *key) {
    const json *v = present(j, key);
    if (!v)
        return 0;
    // A wrong type is refused instead of read as 0: the string "12.5" throws, while a missing
    // amount is simply 0.
    if (!v->is_number())
        badReport(std::string(key) + " must be a number");
    return v->get<double>();
}

QString textOf(const json &j, const char *key) {
    const json *v = present(j, key);
    if (v && !v->is_string())
        badReport(std::string(key) + " must be text");
    return v ? QString::fromStdString(v->get<std::string>()) : QString();
}

// A list member: null and absent count as empty.
const json &listOf(const json &j, const char *key) {
    // Static because the function returns a reference; a local empty array would be gone by the
    // time the caller loops over it.
    static const json none = json::array();
    const json *v = present(j, key);
    if (!v)
        return none;
    if (!v->is_array())
        badReport(std::string(key) + " must be a list");
    return *v;
}

QDate localToday() { return format::inZone(Instant::now(), QString()).date(); }

// The parameters are taken by value so that they live in the coroutine frame across the wait. A
// state that is already gone gives an empty report, not an error.
QCoro::Task<CostsReport> loadReport(QPointer<AppState> state, QString key) {
    if (!state)
        co_return CostsReport();
    const QString path = QString::fromLatin1("/api/reports/costs");
    const json query = costs::reportQuery(key, std::nullopt);
    const json answer = co_await state->apiProvider()->get(path, query);
    co_return CostsReport::fromJson(answer);
}

}  // namespace

// ---- The report ----

CostsReport CostsReport::fromJson(const json &j) {
    if (!j.is_object())
        badReport("a costs report must be an object");
    CostsReport report;
    report.totalUsd = amountOf(j, "total_usd");
    for (const json &c : listOf(j, "clients")) {
        if (!c.is_object())
            badReport("a client's costs must be an object");
        CostsClient client;
        client.clientId = textOf(c, "client_id");
        client.name = textOf(c, "name");
        client.totalUsd = amountOf(c, "total_usd");
        for (const json &a : listOf(c, "accounts")) {
            if (!a.is_object())
                badReport("an account's costs must be an object");
            CostsAccount account;
            account.handle = textOf(a, "handle");
            // The count is read as a double and the cast drops any fraction, so 12.7 becomes 12.
            account.requests = qint64(amountOf(a, "requests"));
            account.totalUsd = amountOf(a, "total_usd");
            client.accounts.append(account);
        }
        report.clients.append(client);
    }
    return report;
}

namespace costs {

QString monthKey(const QDate &month) { return month.toString(QStringLiteral("yyyy-MM")); }

QString monthTitle(const QDate &month) {
    // The locale is fixed, so the month name stays English whatever the device language.
    return QLocale(QLocale::English).toString(month, QStringLiteral("MMMM yyyy"));
}

QDate firstOfMonth(const QDate &date) { return QDate(date.year(), date.month(), 1); }

QString reportPath(const QString &format) { return QStringLiteral("/api/reports/costs.") + format; }

json reportQuery(const QString &monthKey, const std::optional<QString> &clientId) {
    json q = json::object();
    q["month"] = monthKey.toStdString();
    if (clientId)
        q["client_id"] = clientId->toStdString();
    return q;
}

QString suggestedFileName(const QString &name, const QString &monthKey, const QString &format) {
    // Only spaces are replaced; other characters, slashes included, pass through, which is why
    // exportTask runs the result through safeName.
    QString part = name.toLower();
    part.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("tamber-costs-") + part + QLatin1Char('-') + monthKey + QLatin1Char('.') + format;
}

}  // namespace costs

// ---- Entries ----

CostsEntries::CostsEntries(AppState *state)
    : QObject(state), _state(state),
      _reports([this](QString key) { return loadReport(_state, key); }, AsyncRetention::keepForProcess,
               [](const CostsReport &) { return QVariant(); }) {
    // of() finds this object by its name. Without it, each call would create another child with
    // its own separate set of entries.
    setObjectName(entriesName);
}

CostsEntries *CostsEntries::of(AppState *state) {
    if (!state)
        return nullptr;
    if (auto *found = state->findChild<CostsEntries *>(entriesName, Qt::FindDirectChildrenOnly))
        return found;
    return new CostsEntries(state);
}

std::shared_ptr<CostsEntry> CostsEntries::report(const QString &monthKey, bool fresh) {
    auto entry = _reports.get(monthKey);
    // Neither a value nor a running load means that there is nothing to show, so the entry is
    // started again even without `fresh`. An entry that is still loading is left alone, which
    // avoids a second request for the same month.
    const bool failed = !entry->hasValue() && !entry->loading();
    if (!entry->loading() && (failed || fresh))
        entry->reload();
    return entry;
}

// ---- The page ----

CostsScreenState::CostsScreenState(QObject *parent) : QObject(parent) {}

void CostsScreenState::start(AppState *state, QDate today) {
    // Only the first call with a state takes effect while that state lives, so a repeated start
    // does not throw the user back to the current month.
    if (_state || !state)
        return;
    _state = state;
    // Both dates are kept on the first of a month, so comparing them compares months: 2025-12-17
    // becomes 2025-12-01. This also keeps addMonths from meeting a day that the next month lacks.
    _current = costs::firstOfMonth(today.isValid() ? today : localToday());
    _month = _current;
    emit monthChanged();
    _show(true);
}

void CostsScreenState::previousMonth() {
    if (!_state)
        return;
    _month = _month.addMonths(-1);
    emit monthChanged();
    _show(false);
}

void CostsScreenState::nextMonth() {
    // The month found at start is the upper limit: from November 2025 one step reaches December,
    // and a further step does nothing if that was the start month.
    if (!_state || !canGoForward())
        return;
    _month = _month.addMonths(1);
    emit monthChanged();
    _show(false);
}

void CostsScreenState::_show(bool fresh) {
    // The old entry can outlive this page's interest in it, so a late load of a month left behind
    // must no longer signal the page.
    for (const auto &c : _connections)
        disconnect(c);
    _connections.clear();
    _entry = CostsEntries::of(_state)->report(monthKey(), fresh && _month == _current);
    _connections << connect(_entry.get(), &AsyncValue::loadSettled, this, &CostsScreenState::reportChanged);
    _connections << connect(_entry.get(), &AsyncValue::loadingChanged, this, &CostsScreenState::changed);
    // Emitted by hand because an entry that already holds its report may have no load left to
    // announce, and the page would keep the previous month's figures.
    emit changed();
    emit reportChanged();
}

const CostsReport *CostsScreenState::_report() const { return _entry ? _entry->data() : nullptr; }

// A value takes precedence: once the entry has one, both this and failed() are false, even while a
// reload runs.
bool CostsScreenState::loading() const { return _entry && !_entry->hasValue() && _entry->loading(); }

bool CostsScreenState::failed() const { return _entry && !_entry->hasValue() && !_entry->loading(); }

QString CostsScreenState::error() const { return failed() ? _entry->error() : QString(); }

QString CostsScreenState::totalText() const {
    const CostsReport *report = _report();
    // Shows a zero amount until a report is there, so callers need loading() or failed() to tell
    // that from a true zero.
    return format::formatUsd(report ? report->totalUsd : 0);
}

QVariantList CostsScreenState::clients() const {
    QVariantList out;
    const CostsReport *report = _report();
    if (!report)
        return out;
    for (const CostsClient &client : report->clients) {
        QVariantList accounts;
        for (const CostsAccount &account : client.accounts) {
            QVariantMap row;
            row.insert(QStringLiteral("title"), QStringLiteral("@") + account.handle);
            row.insert(QStringLiteral("subtitle"), QString::number(account.requests) + QStringLiteral(" requests"));
            row.insert(QStringLiteral("amount"), format::formatUsd(account.totalUsd));
            // Read before the row is appended, so the size is this row's index: with three
            // accounts the third row sees 2 == 2.
            row.insert(QStringLiteral("last"), accounts.size() == client.accounts.size() - 1);
            accounts << row;
        }
        QVariantMap map;
        map.insert(QStringLiteral("clientId"), client.clientId);
        map.insert(QStringLiteral("name"), client.name);
        map.insert(QStringLiteral("totalText"), format::formatUsd(client.totalUsd));
        map.insert(QStringLiteral("accounts"), accounts);
        out << map;
    }
    return out;
}

QCoro::Task<> CostsScreenState::exportTask(std::optional<QString> clientId, QString name, QString format) {
    if (!_state)
        co_return;
    QPointer<CostsScreenState> self(this);
    // Taken before the wait so that the query and the file name agree even if the user steps to
    // another month during the download. After the first co_await only locals and parameters are
    // used, since the page may have been destroyed by then.
    const QString key = monthKey();
    const QString path = costs::reportPath(format);
    const json query = costs::reportQuery(key, clientId);
    ApiClient *api = _state->apiProvider();
    PlatformMessenger *messenger = _state->messenger();
    QCoro::Task<QByteArray> call = api->download(path, query);
    const std::optional<QByteArray> bytes = co_await callAndNotify(self, std::move(call));
    // No bytes means that the call did not succeed, so no save panel is offered.
    if (!bytes)
        co_return;
    // A slash in a client's name must not point the save panel elsewhere.
    const QString fileName = save_file::safeName(costs::suggestedFileName(name, key, format));
    co_await save_file::offer(messenger, fileName, *bytes);
}

void CostsScreenState::exportReport(const QString &clientId, const QString &name, const QString &format) {
    // The format becomes part of both the request path and the file name, so anything but these
    // two exact lowercase values is silently ignored.
    if (format != QLatin1String("csv") && format != QLatin1String("pdf"))
        return;
    std::optional<QString> client;
    // Leaving the optional unset keeps client_id out of the query, whereas an empty string would
    // be sent as an id.
    if (!clientId.isEmpty())
        client = clientId;
    async::spawn(exportTask(client, name, format));
}
