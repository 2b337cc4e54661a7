#pragma once

// The month's estimated X spend as the server reports it: the report's
// records, its application-state entries (one per month) and the costs
// page's state (the month shown, stepping, exports).

#include "base/json.h"
#include "state/async_value.h"
#include "state/started_by_qml.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class AppState;

struct CostsAccount {
    QString handle;
    qint64 requests = 0;
    double totalUsd = 0;
};

struct CostsClient {
    QString clientId;
    QString name;
    double totalUsd = 0;
    QList<CostsAccount> accounts;
};

struct CostsReport {
    double totalUsd = 0;  // null counts as 0
    QList<CostsClient> clients;

    static CostsReport fromJson(const json &j);
};

using CostsEntry = AsyncOf<CostsReport>;

namespace costs {

// "2025-12".
QString monthKey(const QDate &month);
// "December 2025".
QString monthTitle(const QDate &month);
QDate firstOfMonth(const QDate &date);
// "/api/reports/costs.csv".
QString reportPath(const QString &format);
json reportQuery(const QString &monthKey, const std::optional<QString> &clientId);
// "tamber-costs-acme-coffee-2025-12.pdf"; "all" names every client.
QString suggestedFileName(const QString &name, const QString &monthKey, const QString &format);

}  // namespace costs

// The costs reports of one application state (kept as its child): one entry
// per month, kept for the process.
class CostsEntries : public QObject {
public:
    static CostsEntries *of(AppState *state);

    // The month's entry. One whose only load failed is loaded again, and so
    // is the current month's when `fresh` is set: a screen opened anew must
    // not show a stale or failed month from earlier in the run.
    std::shared_ptr<CostsEntry> report(const QString &monthKey, bool fresh = false);

private:
    explicit CostsEntries(AppState *state);

    QPointer<AppState> _state;
    AsyncFamily<QString, CostsReport> _reports;
};

class CostsScreenState : public QObject, public StartedByQml {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY monthChanged)
    Q_PROPERTY(QString monthKey READ monthKey NOTIFY monthChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY monthChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The shown report; it changes only when a load settles or the month changes.
    Q_PROPERTY(QString totalText READ totalText NOTIFY reportChanged)
    // [{clientId, name, totalText, accounts [{title, subtitle, amount, last}]}], in server order.
    Q_PROPERTY(QVariantList clients READ clients NOTIFY reportChanged)

public:
    explicit CostsScreenState(QObject *parent = nullptr);

    // Starts at the month of `today` (the device's local date when invalid).
    void start(AppState *state) override { start(state, QDate()); }
    void start(AppState *state, QDate today);

    QDate month() const { return _month; }
    QString monthTitle() const { return costs::monthTitle(_month); }
    QString monthKey() const { return costs::monthKey(_month); }
    bool canGoForward() const { return _month < _current; }
    bool loading() const;
    bool failed() const;
    QString error() const;
    QString totalText() const;
    QVariantList clients() const;

    Q_INVOKABLE void previousMonth();
    Q_INVOKABLE void nextMonth();

    // Downloads the month's report (one client's, or every client's without
    // one) and hands it to the save panel. A server refusal is shown as an
    // error notice; other failures go on.
    QCoro::Task<> exportTask(std::optional<QString> clientId, QString name, QString format);
    // From QML: an empty client id for all clients.
    Q_INVOKABLE void exportReport(const QString &clientId, const QString &name, const QString &format);

signals:
    void monthChanged();
    void changed();
    void reportChanged();

private:
    void _show(bool fresh);
    const CostsReport *_report() const;

    QPointer<AppState> _state;
    QDate _current;
    QDate _month;
    std::shared_ptr<CostsEntry> _entry;
    QList<QMetaObject::Connection> _connections;
};
