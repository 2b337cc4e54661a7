#pragma once

#include "features/settings/settings_screen.h"
#include "state/list_models.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class AppState;

// The workspace's members in server order, changed by diff. Roles: id,
// title, subtitle, email, canRemove.
class TeamMemberRows : public RecordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by TeamSectionState")
public:
    explicit TeamMemberRows(QObject *parent = nullptr);
    void show(const json *members, bool owner);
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
