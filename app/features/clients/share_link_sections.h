#pragma once

#include "features/clients/client_records.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

#include <memory>

class AppState;

// What a server list section shows: a placeholder while it first loads, one
// error row when it failed, else its rows.
class ServerListSection : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString clientId READ clientId WRITE setClientId NOTIFY clientIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY rowsChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY rowsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY rowsChanged)
    // Maps with id, title, subtitle and the section's own keys.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    QString clientId() const { return _clientId; }
    void setClientId(const QString &id);
    bool loading() const { return _loading; }
    bool failed() const { return _failed; }
    QString errorText() const { return _errorText; }
    QVariantList rows() const { return _rows; }

signals:
    void clientIdChanged();
    void rowsChanged();

protected:
    ServerListSection(QObject *parent, AppState *state);
    // Subclasses: take the entry of the current key.
    virtual void _attach() {}
    virtual QVariantList _rowsFrom(const AsyncValue &) const { return {}; }
    void _follow(AsyncValue *entry);
    void _refresh();
    // The client's name and zone, from the cache.
    QString _clientName() const;
    QString _clientZone() const;

    QPointer<AppState> _state;
    QString _clientId;

private:
    QPointer<AsyncValue> _entry;
    QList<QMetaObject::Connection> _connections;
    QMetaObject::Connection _clientWatch;
    // The client's name as last shown.
    QString _footerClient;
    bool _loading = true;
    bool _failed = false;
    QString _errorText;
    QVariantList _rows;
};

// One client's connect links or approval links.
class LinksSectionState : public ServerListSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString itemName READ itemName WRITE setItemName NOTIFY kindChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY kindChanged)
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY kindChanged)
    Q_PROPERTY(QString newLinkTitle READ newLinkTitle NOTIFY kindChanged)

public:
    explicit LinksSectionState(QObject *parent = nullptr, AppState *state = nullptr);

    QString kind() const { return _kind; }
    void setKind(const QString &kind);
    QString itemName() const { return _itemName; }
    void setItemName(const QString &name);
    QString label() const { return _label; }
    void setLabel(const QString &label);
    int days() const { return _days; }
    void setDays(int days);
    QString newLinkTitle() const { return QStringLiteral("New ") + _itemName.toLower(); }

    // Makes a link, then shows its address once over `context`.
    QCoro::Task<> newLinkTask(QQuickItem *context);
    Q_INVOKABLE QCoro::QmlTask newLink(QQuickItem *context);
    // No confirmation; a failure is not caught here and leaves the list as it was.
    QCoro::Task<> revokeTask(QString linkId);
    Q_INVOKABLE void revoke(const QString &linkId);

signals:
    void kindChanged();

private:
    void _attach() override;
    QVariantList _rowsFrom(const AsyncValue &entry) const override;
    ShareLinksKey _key() const { return ShareLinksKey{_clientId, _kind}; }

    QString _kind;
    QString _itemName;
    QString _label;
    int _days = 7;
    std::shared_ptr<ShareLinksEntry> _links;
};

// One client's logins: invite, a fresh sign-in link, turning one off.
class LoginsSectionState : public ServerListSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString footer READ footer NOTIFY rowsChanged)

public:
    explicit LoginsSectionState(QObject *parent = nullptr, AppState *state = nullptr);

    QString footer() const;

    // Asks for a name and an e-mail address, invites, shows the sign-in link.
    QCoro::Task<> inviteTask(QQuickItem *context);
    Q_INVOKABLE QCoro::QmlTask invite(QQuickItem *context);
    // The invite step once the dialog was confirmed: both texts are trimmed,
    // nothing else is checked; the server answers for wrong values.
    QCoro::Task<> sendInvite(QQuickItem *context, QString name, QString email);
    QCoro::Task<> newLinkTask(QQuickItem *context, QString loginId);
    Q_INVOKABLE QCoro::QmlTask newLink(QQuickItem *context, const QString &loginId);
    // Asks first; a failed request is not caught here and the list stays.
    QCoro::Task<> turnOffTask(QString loginId);
    Q_INVOKABLE void turnOff(const QString &loginId);

private:
    void _attach() override;
    QVariantList _rowsFrom(const AsyncValue &entry) const override;
    std::optional<ClientLogin> _login(const QString &id) const;
    QCoro::Task<> _showLink(QPointer<QQuickItem> context, json answer, QString name);

    std::shared_ptr<ClientLoginsEntry> _logins;
};
