#pragma once

#include "base/json.h"
#include "state/async_value.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>

class AppState;

using JsonEntry = AsyncOf<json>;

// The settings tab's server entries, kept beside the application state: each
// is made on first use and goes once no screen holds it.
class SettingsEntries : public QObject {
    Q_OBJECT

public:
    // The holder of `state`, made on first use as its child.
    static SettingsEntries *of(AppState *state);

    // GET "/api/settings".
    std::shared_ptr<JsonEntry> serverSettingsProvider() { return _serverSettings.get(0); }
    void invalidateServerSettings() { _serverSettings.invalidate(0); }
    // GET "/api/workspace".
    std::shared_ptr<JsonEntry> workspaceProvider() { return _workspace.get(0); }
    void invalidateWorkspace() { _workspace.invalidate(0); }

private:
    explicit SettingsEntries(AppState *state);

    AsyncFamily<int, json> _serverSettings;
    AsyncFamily<int, json> _workspace;
};

// Who the signed-in person is, as far as the settings tab trusts it: known
// only once a load for this sign-in has given a person. A rebuild of the
// same sign-in keeps the role it had, so sections do not flicker away while
// it runs; a failed load or a new sign-in forgets it.
class KnownRole : public QObject {
    Q_OBJECT

public:
    explicit KnownRole(AppState *state, QObject *parent = nullptr);

    bool known() const { return _known; }
    bool isClient() const { return _known && _client; }
    bool isStaff() const { return _known && !_client; }
    bool isPlatform() const { return _known && _platform; }

signals:
    void changed();

private:
    void _update(bool forget);

    QPointer<AppState> _state;
    bool _known = false;
    bool _client = false;
    bool _platform = false;
};

// The Settings tab's root page: which sections show by role, the values of
// their rows, and the steps behind the rows.
class SettingsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showsStaff READ showsStaff NOTIFY roleChanged)
    Q_PROPERTY(bool showsClient READ showsClient NOTIFY roleChanged)
    Q_PROPERTY(bool showsDataTools READ showsDataTools NOTIFY roleChanged)
    Q_PROPERTY(bool showsDryRun READ showsDryRun NOTIFY serverInfoChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY serverInfoChanged)
    Q_PROPERTY(QString personTitle READ personTitle NOTIFY personChanged)
    Q_PROPERTY(QString personSubtitle READ personSubtitle NOTIFY personChanged)
    Q_PROPERTY(QString clientId READ clientId NOTIFY personChanged)
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeChanged)
    Q_PROPERTY(bool defaultsLoaded READ defaultsLoaded NOTIFY serverSettingsChanged)
    Q_PROPERTY(QString zoneText READ zoneText NOTIFY serverSettingsChanged)
    Q_PROPERTY(QString digestText READ digestText NOTIFY serverSettingsChanged)
    Q_PROPERTY(bool locationTracking READ locationTracking NOTIFY serverSettingsChanged)
    Q_PROPERTY(QString retentionText READ retentionText NOTIFY serverSettingsChanged)
    Q_PROPERTY(bool online READ online NOTIFY syncChanged)
    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY syncChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY syncChanged)
    Q_PROPERTY(QString pendingText READ pendingText NOTIFY syncChanged)

public:
    explicit SettingsScreenState(QObject *parent = nullptr, AppState *state = nullptr);

    // Staff rows show only once the person is known to be staff.
    bool showsStaff() const { return _role && _role->isStaff(); }
    bool showsClient() const { return _role && _role->isClient(); }
    bool showsDataTools() const { return showsStaff() && _role->isPlatform(); }
    bool showsDryRun() const;
    QString versionLine() const;
    QString personTitle() const;
    QString personSubtitle() const;
    QString clientId() const;
    QString themeMode() const;

    // The server settings: loaded (also while a reload runs) and not failed.
    bool defaultsLoaded() const;
    QString zoneText() const;
    QString digestText() const;
    bool locationTracking() const;
    QString retentionText() const;

    bool online() const;
    QString serverUrl() const;
    int pendingCount() const;
    QString pendingText() const { return pendingLabel(pendingCount()); }

    // The entry the page holds now (staff only), for tests.
    JsonEntry *serverSettingsEntry() const { return _serverSettings.get(); }

    static QString zoneLabel(const json &settings);
    static QString digestLabel(const json &settings);
    static QString retentionLabel(const json &settings);
    static QString hourLabel(int hour);
    static QString retentionChoiceLabel(int days);
    static QString pendingLabel(qint64 count);
    static QString signOutMessage(qint64 pending);
    // "tamber-backup-" and the local date and time of `at`.
    static QString backupFileName(const QDateTime &at);

    // One settings key; the rows show the stored value after the next fetch.
    QCoro::Task<> patchTask(json body);
    Q_INVOKABLE void setLocationTracking(bool on);
    QCoro::Task<> pickHourTask(QQuickItem *context);
    Q_INVOKABLE QCoro::QmlTask pickHour(QQuickItem *context);
    QCoro::Task<> pickRetentionTask(QQuickItem *context);
    Q_INVOKABLE QCoro::QmlTask pickRetention(QQuickItem *context);
    QCoro::Task<> verifyTask();
    Q_INVOKABLE QCoro::QmlTask verify();
    QCoro::Task<> backupTask();
    Q_INVOKABLE QCoro::QmlTask backup();
    QCoro::Task<> changePasswordTask(QQuickItem *context);
    // The step after the dialog: checks the length, then sends both as typed.
    QCoro::Task<> sendPasswordChange(QString current, QString next);
    Q_INVOKABLE QCoro::QmlTask changePassword(QQuickItem *context);
    QCoro::Task<> signOutTask();
    Q_INVOKABLE QCoro::QmlTask signOut();
    Q_INVOKABLE void setTheme(const QString &mode);
    Q_INVOKABLE void syncNow();

signals:
    void roleChanged();
    void serverInfoChanged();
    void personChanged();
    void themeChanged();
    void serverSettingsChanged();
    void syncChanged();

private:
    void _followRole();
    const json *_settings() const;

    QPointer<AppState> _state;
    QPointer<KnownRole> _role;
    std::shared_ptr<JsonEntry> _serverSettings;
};
