#pragma once

#include "features/settings/settings_screen.h"
#include "state/async_value.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AppState;

// The workspace's members in server order. A workspace may have very many:
// a row's texts are made when a view reads it, from the workspace answer the
// rows keep alive, and a new answer is compared by member id only (the
// members before and after the change stay, the rest is replaced). Roles:
// id, title, subtitle, email, canRemove.
class TeamMemberRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by TeamSectionState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit TeamMemberRows(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_ids.size()); }
    // Every role of a row by name; empty for a row that does not exist.
    Q_INVOKABLE QVariantMap get(int row) const;
    QString idAt(int row) const;

    // The members of `entry`'s current answer (null or not an array: none).
    // `members` lives in the entry's data, which `entry` keeps.
    void show(std::shared_ptr<JsonEntry> entry, const json *members, bool owner);

signals:
    void countChanged();

private:
    const json *_member(int row) const;

    std::shared_ptr<JsonEntry> _entry;
    const json *_members = nullptr;
    // Each shown row's member, by its index in the answer (non-objects are skipped).
    std::vector<int> _at;
    std::vector<std::string> _ids;
    bool _owner = false;
};

// The workspace and its members, for staff: owners rename the workspace,
// invite teammates and remove members. Every change is one server call,
// after which the workspace and the signed-in person are fetched again.
class TeamSectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY changed)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY changed)
    // The member rows, in server order.
    Q_PROPERTY(TeamMemberRows *members READ members CONSTANT)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)

public:
    explicit TeamSectionState(QObject *parent = nullptr, AppState *state = nullptr);

    bool loading() const;
    bool failed() const;
    QString errorText() const;
    QString workspaceName() const;
    bool isOwner() const;
    TeamMemberRows *members() const { return _members; }
    QString footer() const;

    // Runs the call; on success fetches the workspace and the person again and
    // shows `success` while the section is shown.
    QCoro::Task<bool> act(std::function<QCoro::Task<json>()> call, QString success);

    QCoro::Task<> renameTask(QQuickItem *context);
    Q_INVOKABLE QCoro::QmlTask rename(QQuickItem *context);
    QCoro::Task<> inviteTask(QQuickItem *context);
    // The invite once an address was given.
    QCoro::Task<> sendInvite(QString email);
    Q_INVOKABLE QCoro::QmlTask invite(QQuickItem *context);
    QCoro::Task<> removeTask(QString memberId);
    Q_INVOKABLE QCoro::QmlTask remove(const QString &memberId);

signals:
    void changed();

private:
    const json *_workspace() const;
    void _onEntry();

    QPointer<AppState> _state;
    std::shared_ptr<JsonEntry> _entry;
    TeamMemberRows *_members;
};
