#pragma once

#include "data/models.h"
#include "state/list_models.h"
#include "state/state_entries.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

class AppState;

// One client's page: its cached record and accounts, and the steps that
// connect, test-add and disconnect accounts and archive the client. Every
// change goes to the server and ends with a full sync; the page follows the
// cache.
class ClientDetailState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString clientId READ clientId WRITE setClientId NOTIFY clientIdChanged)
    Q_PROPERTY(RecordEntry *client READ clientEntry NOTIFY clientIdChanged)
    Q_PROPERTY(RecordListModel *accounts READ accountsModel NOTIFY clientIdChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString zoneShort READ zoneShort NOTIFY changed)
    Q_PROPERTY(QString queueText READ queueText NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(bool archived READ archived NOTIFY changed)
    Q_PROPERTY(bool isClient READ isClient NOTIFY changed)
    Q_PROPERTY(bool dryRun READ dryRun NOTIFY changed)
    Q_PROPERTY(bool showsTestRows READ showsTestRows NOTIFY changed)
    Q_PROPERTY(bool showsStaffSections READ showsStaffSections NOTIFY changed)
    Q_PROPERTY(QString accountsFooter READ accountsFooter NOTIFY changed)
    Q_PROPERTY(QString connectLinksFooter READ connectLinksFooter NOTIFY changed)
    Q_PROPERTY(QString approvalLinksFooter READ approvalLinksFooter NOTIFY changed)
    Q_PROPERTY(QString approvalLabel READ approvalLabel CONSTANT)

public:
    explicit ClientDetailState(QObject *parent = nullptr, AppState *state = nullptr);

    QString clientId() const { return _clientId; }
    void setClientId(const QString &id);
    std::optional<Client> client() const;
    QList<Account> accounts() const;

    bool exists() const { return client().has_value(); }
    QString name() const;
    QString zoneShort() const;
    QString queueText() const;
    QString notes() const;
    bool archived() const;
    bool isClient() const;
    bool dryRun() const;
    bool showsTestRows() const { return dryRun() && !isClient(); }
    bool showsStaffSections() const { return !isClient(); }
    QString accountsFooter() const;
    QString connectLinksFooter() const;
    QString approvalLinksFooter() const;
    // "Review for " and this month's English name, in device local time.
    QString approvalLabel() const;

    // The dry-run handle: the name in lower case with everything but a-z and
    // 0-9 removed, "_", "x" or "ig", and the account count plus one.
    static QString testHandle(const QString &clientName, const QString &platform, int accounts);
    static QString platformName(const QString &platform);
    // The status as the account row labels it, and its colour token
    // ("success", "info", "danger" or "neutral").
    Q_INVOKABLE static QString statusLabel(const QString &status);
    Q_INVOKABLE static QString statusTone(const QString &status);
    // The account row's second line.
    Q_INVOKABLE static QString accountSubtitle(const QString &statusDetail, const QString &platformName,
                                               const QDateTime &tokenExpiresAt);

    QCoro::Task<> connectTask(QString platform);
    QCoro::Task<> addTestAccountTask(QString platform);
    QCoro::Task<> disconnectTask(QString accountId);
    QCoro::Task<> toggleArchivedTask();
    Q_INVOKABLE QCoro::QmlTask connectAccount(const QString &platform);
    Q_INVOKABLE QCoro::QmlTask addTestAccount(const QString &platform);
    Q_INVOKABLE QCoro::QmlTask disconnectAccount(const QString &accountId);
    // Failures are not caught here: they reach the error guard.
    Q_INVOKABLE void toggleArchived();

signals:
    void clientIdChanged();
    void changed();

private:
    RecordEntry *clientEntry() const { return _client; }
    RecordListModel *accountsModel() const { return _accounts; }

    QPointer<AppState> _state;
    QString _clientId;
    QPointer<ClientEntry> _client;
    QPointer<AccountListModel> _accounts;
    QMetaObject::Connection _clientWatch;
};
