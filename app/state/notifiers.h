#pragma once

#include "data/models.h"
#include "state/app_settings.h"
#include "state/auth_status.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class AppState;

// Whether this device is signed in. Signed in at start when a refresh token
// is stored and a server address is set; the live events and one full sync
// run exactly while signed in.
class AuthNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application state")
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY statusChanged)
    // "AuthStatus.signedIn" or "AuthStatus.signedOut".
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
public:
    explicit AuthNotifier(AppState *state, QObject *parent = nullptr);

    AuthStatus status() const { return _status; }
    bool signedIn() const { return _status == AuthStatus::signedIn; }
    QString statusText() const { return authStatusText(_status); }

    // Stores the address first (it stays stored when the sign-in fails), then
    // signs in; a failure goes to the caller and the state stays signed out.
    QCoro::Task<> signIn(QString email, QString password, QString server, bool setup, QString timeZone);
    // The hand-off claim has stored the tokens already.
    Q_INVOKABLE void signedInWithHandoff();
    // Stops the live events, ends the session on the server (failures
    // ignored), wipes the cache and clears the selections. A failing wipe
    // goes to the caller and leaves the state signed in.
    QCoro::Task<> signOut();
    // The server ended the session. Idempotent; the cache stays.
    void signedOutRemotely();

signals:
    void statusChanged();

private:
    void _setStatus(AuthStatus status);
    void _startServices();

    AppState *_state;
    AuthStatus _status;
};

// The server address and the theme.
class SettingsNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application state")
    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY settingsChanged)
    // "light", "dark" or "system".
    Q_PROPERTY(QString themeMode READ themeModeName NOTIFY themeModeChanged)
public:
    SettingsNotifier(AppState *state, AppSettings initial, QObject *parent = nullptr);

    const AppSettings &settings() const { return _settings; }
    QString serverUrl() const { return _settings.serverUrl; }
    ThemeMode themeMode() const { return _settings.themeMode; }
    QString themeModeName() const { return ::themeModeName(_settings.themeMode); }

    // Normalises the address, uses it from the next request on and stores it.
    QCoro::Task<> setServer(QString address);
    QCoro::Task<> setTheme(ThemeMode mode);

signals:
    // Any field changed.
    void settingsChanged();
    // Only the theme changed (the root view follows this alone).
    void themeModeChanged();

private:
    AppState *_state;
    AppSettings _settings;
};

// The client every tab is filtered by; none means all clients. Restored from
// kv "selected_client" at start.
class SelectedClientNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application state")
    // "" for all clients.
    Q_PROPERTY(QString clientId READ clientIdText NOTIFY changed)
    Q_PROPERTY(bool hasClient READ hasClient NOTIFY changed)
public:
    explicit SelectedClientNotifier(AppState *state, QObject *parent = nullptr);

    const std::optional<QString> &state() const { return _id; }
    QString clientIdText() const { return _id.value_or(QString()); }
    bool hasClient() const { return _id.has_value(); }

    // Sets the selection and stores it ("" for none) without waiting.
    void select(std::optional<QString> id);
    // From QML: "" selects all clients.
    Q_INVOKABLE void select(const QString &id);
    // Back to all clients in memory only (the cache wipe removed the stored key).
    void reset();

signals:
    void changed();

private:
    QCoro::Task<> _restore(quint64 generation);
    QCoro::Task<> _store(QString value);
    void _set(std::optional<QString> id);

    AppState *_state;
    std::optional<QString> _id;
    // Bumped by every choice, so a late restore never overrides one.
    quint64 _generation = 0;
};

// The post shown in the wide layout's side pane; set directly by its users.
class SelectedPostNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application state")
    // "" for none.
    Q_PROPERTY(QString postId READ postIdText WRITE setPostIdText NOTIFY changed)
    Q_PROPERTY(bool hasPost READ hasPost NOTIFY changed)
public:
    explicit SelectedPostNotifier(QObject *parent = nullptr);

    const std::optional<QString> &state() const { return _id; }
    void setState(std::optional<QString> id);
    QString postIdText() const { return _id.value_or(QString()); }
    void setPostIdText(const QString &id);
    bool hasPost() const { return _id.has_value(); }

signals:
    void changed();

private:
    std::optional<QString> _id;
};

// The signed-in person: loading, data or error. Rebuilt on every change of
// the sign-in state. While a rebuild loads, the person it had stays.
class MeNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application state")
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY valueChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString role READ role NOTIFY valueChanged)
    Q_PROPERTY(QString clientId READ clientId NOTIFY valueChanged)
    Q_PROPERTY(QString name READ name NOTIFY valueChanged)
    Q_PROPERTY(QString email READ email NOTIFY valueChanged)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY valueChanged)
    Q_PROPERTY(bool isPlatform READ isPlatform NOTIFY valueChanged)
    Q_PROPERTY(bool isClient READ isClient NOTIFY valueChanged)
public:
    explicit MeNotifier(AppState *state, QObject *parent = nullptr);

    // The person of a signed-out device: an "owner" with nothing else known.
    static Me signedOutPerson();

    bool loading() const { return _loading; }
    bool hasValue() const { return _value.has_value(); }
    QString error() const { return _error; }
    // The current person (kept through a reload and a failed refresh).
    const std::optional<Me> &value() const { return _value; }

    QString role() const { return _value ? _value->role : QString(); }
    QString clientId() const { return _value ? _value->clientId.value_or(QString()) : QString(); }
    QString name() const { return _value ? _value->name : QString(); }
    QString email() const { return _value ? _value->email : QString(); }
    QString workspaceName() const { return _value ? _value->workspaceName : QString(); }
    bool isPlatform() const { return _value ? _value->isPlatform : false; }
    bool isClient() const { return _value && _value->isClient(); }

    // Loads again as at sign-in.
    Q_INVOKABLE void invalidate() { build(); }
    void build();

signals:
    void stateChanged();
    void valueChanged();

private:
    QCoro::Task<> _build(quint64 generation);
    QCoro::Task<std::optional<Me>> _fetch(quint64 generation);
    QCoro::Task<> _refresh(quint64 generation);
    void _setValue(Me me);
    void _setState(bool loading, const QString &error);

    AppState *_state;
    std::optional<Me> _value;
    bool _loading = false;
    QString _error;
    // Bumped by every build: the results of an earlier one are dropped.
    quint64 _generation = 0;
};
