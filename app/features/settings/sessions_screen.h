#pragma once

// The sign-in sessions the server reports, and the sessions page's state.

#include "base/instant.h"
#include "base/json.h"
#include "state/async_value.h"
#include "state/started_by_qml.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class AppState;

struct SignInSession {
    QString id;
    Instant startedAt{};
    bool ended = false;
    QString endReason;  // "" when none was given
    QString device;
    QString platform;
    std::optional<QString> ip;

    static SignInSession fromJson(const json &j);
    // The device label, else the platform name.
    QString label() const;
    // "Signed in 2 h ago · 10.0.4.21 · revoked".
    QString subtitle(Instant now) const;
};

using SessionsEntry = AsyncOf<QList<SignInSession>>;

// The application state's sessions list (kept as its child), shared by the
// screens that show it and dropped with the last of them.
class SessionsEntries : public QObject {
public:
    static SessionsEntries *of(AppState *state);
    std::shared_ptr<SessionsEntry> sessions();

private:
    explicit SessionsEntries(AppState *state);

    QPointer<AppState> _state;
    std::weak_ptr<SessionsEntry> _sessions;
};

class SessionsScreenState : public QObject, public StartedByQml {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Rows: [{id, title, subtitle, canSignOut, last}]; they change only when a load settles.
    Q_PROPERTY(QVariantList openRows READ openRows NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList recentRows READ recentRows NOTIFY rowsChanged)

public:
    static constexpr int recentLimit = 10;

    explicit SessionsScreenState(QObject *parent = nullptr);
    void start(AppState *state) override;

    bool loading() const;
    bool failed() const;
    QString error() const;
    QVariantList openRows() const;
    QVariantList recentRows() const;

    // Ends another device's open session, then loads the list again. A
    // failure is not caught here.
    QCoro::Task<> signOutTask(QString sessionId);
    Q_INVOKABLE void signOut(const QString &sessionId);

signals:
    void changed();
    void rowsChanged();

private:
    QVariantList _rows(bool ended) const;

    QPointer<AppState> _state;
    std::shared_ptr<SessionsEntry> _entry;
};
