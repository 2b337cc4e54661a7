#pragma once

#include "base/instant.h"
#include "data/api/token_store.h"
#include "state/started_by_qml.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>

class ApiClient;
class AppState;
class PlatformMessenger;
class QTimer;

// What the sign-in screen calls outside itself. Built from the application
// state by default; tests may hand in their own.
struct AuthServices {
    ApiClient *api = nullptr;
    // The host channel of the URL launcher (sign-in page, legal links).
    PlatformMessenger *messenger = nullptr;
    // The stored server address ("" when none).
    std::function<QString()> serverUrl;
    // Normalises, stores and uses the address.
    std::function<QCoro::Task<>(QString address)> setServer;
    std::function<QCoro::Task<>(QString email, QString password, QString server, bool setup, QString timeZone)> signIn;
    // The hand-off claim has stored the tokens.
    std::function<void()> signedInWithHandoff;

    // Those of `state`; null: the application state made at start-up.
    static AuthServices of(AppState *state);
};

// The sign-in screen's state and steps: the server address, then a password
// form (sign-in or first-time setup) or the browser hand-off, then, for the
// hand-off, the wait for the browser with the claim polled. The view binds
// to its properties; it never navigates: the router follows the sign-in
// state.
class AuthFlow : public QObject, public StartedByQml {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The four text fields.
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY fieldsChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY fieldsChanged)

    // "server", "password" or "waiting".
    Q_PROPERTY(QString step READ stepName NOTIFY changed)
    Q_PROPERTY(bool setupRequired READ setupRequired NOTIFY changed)
    Q_PROPERTY(bool clerk READ clerk NOTIFY changed)
    Q_PROPERTY(bool usePassword READ usePassword NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // "" when none.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
    Q_PROPERTY(QString timeZone READ timeZone WRITE setTimeZone NOTIFY changed)
    Q_PROPERTY(bool browserMode READ browserMode NOTIFY changed)

    // The hand-off being waited for ("" when none).
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString codeAccessibleName READ codeAccessibleName NOTIFY changed)
    Q_PROPERTY(QString handoffUrl READ handoffUrl NOTIFY changed)

    // The texts of the screen.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString timeZoneLabel READ timeZoneLabel NOTIFY changed)
    Q_PROPERTY(bool showsMainButton READ showsMainButton NOTIFY changed)
    Q_PROPERTY(QString mainButtonLabel READ mainButtonLabel NOTIFY changed)
    Q_PROPERTY(bool showsToggle READ showsToggle NOTIFY changed)
    Q_PROPERTY(QString toggleLabel READ toggleLabel NOTIFY changed)
    Q_PROPERTY(QString sampleServerUrl READ sampleServerUrl CONSTANT)
    // [{label, url}] of the legal links, in order.
    Q_PROPERTY(QVariantList legalLinks READ legalLinks CONSTANT)

public:
    enum class Step { server, password, waiting };

    // The claim poll's period and the hand-off's deadline. Tests shorten them.
    static inline std::chrono::milliseconds pollInterval{2000};
    static inline std::chrono::milliseconds handoffDeadline{600000};

    // Without services given, the flow takes them from the application state
    // when QML has built it.
    explicit AuthFlow(QObject *parent = nullptr);
    AuthFlow(AuthServices services, QObject *parent = nullptr);
    ~AuthFlow() override;

    // Takes the services of `state` (or of the application's state) unless
    // some were given.
    void start(AppState *state) override;
    // The server field starts with the stored address, else the default one.
    void setServices(AuthServices services);

    QString server() const { return _server; }
    void setServer(const QString &text);
    QString email() const { return _email; }
    void setEmail(const QString &text);
    QString password() const { return _password; }
    void setPassword(const QString &text);
    QString confirm() const { return _confirm; }
    void setConfirm(const QString &text);

    Step step() const { return _step; }
    QString stepName() const;
    bool setupRequired() const { return _setupRequired; }
    bool clerk() const { return _clerk; }
    bool usePassword() const { return _usePassword; }
    bool busy() const { return _busy; }
    QString message() const { return _message.value_or(QString()); }
    bool hasMessage() const { return _message.has_value(); }
    QString timeZone() const { return _timeZone; }
    void setTimeZone(const QString &zone);
    bool browserMode() const;

    const std::optional<SignInHandoff> &handoff() const { return _handoff; }
    QString code() const { return _handoff ? _handoff->code : QString(); }
    QString codeAccessibleName() const;
    QString handoffUrl() const { return _handoff ? _handoff->url.toString() : QString(); }
    bool polling() const;

    QString title() const;
    QString subtitle() const;
    QString timeZoneLabel() const;
    bool showsMainButton() const;
    QString mainButtonLabel() const;
    bool showsToggle() const;
    QString toggleLabel() const;
    QString sampleServerUrl() const;
    QVariantList legalLinks() const;

    // The steps as tasks (tests await them); the view's buttons start them.
    QCoro::Task<> checkServerTask();
    QCoro::Task<> signInTask();
    QCoro::Task<> continueWithClerkTask();

    // After the first frame: checks a server address that looks like one.
    Q_INVOKABLE void firstFrame();
    Q_INVOKABLE void checkServer();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void continueWithClerk();
    // Back to the password step, with a message or none.
    Q_INVOKABLE void back(const QString &message = QString());
    Q_INVOKABLE void useDifferentServer();
    Q_INVOKABLE void toggleUsePassword();
    // Opens the hand-off's page again; the outcome is not waited for.
    Q_INVOKABLE void openSignInPageAgain();
    // Opens a legal link's page in the external browser.
    Q_INVOKABLE void openExternal(const QString &url);

signals:
    void fieldsChanged();
    void changed();

private:
    void _setStep(Step step);
    void _setBusy(bool busy);
    void _setMessage(std::optional<QString> message);
    void _cancelPoll();
    void _startPoll(const SignInHandoff &handoff);
    QCoro::Task<> _tick(QPointer<QTimer> timer, SignInHandoff handoff);
    QCoro::Task<bool> _openPage(QString address);

    AuthServices _services;
    bool _hasServices = false;

    QString _server;
    QString _email;
    QString _password;
    QString _confirm;
    Step _step = Step::server;
    bool _setupRequired = false;
    bool _clerk = false;
    bool _usePassword = false;
    bool _busy = false;
    std::optional<SignInHandoff> _handoff;
    QPointer<QTimer> _pollTimer;
    Instant _deadline;
    std::optional<QString> _message;
    QString _timeZone = QStringLiteral("UTC");
    // The hand-off whose claim has signed in, so overlapping claims sign in once.
    QString _signedInHandoff;
    // A claim is on its way (ticks meanwhile send none).
    bool _claimInFlight = false;
    // Bumped when the user leaves for another server address: a step still
    // on its way then changes nothing when it ends.
    quint64 _attempt = 0;
};
