#pragma once

#include "features/inbox/inbox_store.h"
#include "state/list_models.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AppState;

// A conversation's messages in the order received. Roles: fromUs, text, footer.
class ThreadMessageRows : public RecordRows<json> {
public:
    explicit ThreadMessageRows(QObject *parent);
};

// The conversation sheet's view-model: one thread, its reply field and the
// changes made from it. Every change reloads the thread and the inbox lists.
class ConversationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString threadId READ threadId WRITE setThreadId NOTIFY threadIdChanged)
    // "loading" (first load), "failed" or "thread".
    Q_PROPERTY(QString phase READ phase NOTIFY threadChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY threadChanged)
    Q_PROPERTY(QString title READ title NOTIFY threadChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY threadChanged)
    Q_PROPERTY(bool isDm READ isDm NOTIFY threadChanged)
    Q_PROPERTY(QString threadLabel READ threadLabel NOTIFY threadChanged)
    // The five label pills: key, text, accessibleName, selected.
    Q_PROPERTY(RecordListModel *labelPills READ labelPills CONSTANT)
    // "On your post: “…”" for a comment on a post with a caption, else "".
    Q_PROPERTY(QString contextLine READ contextLine NOTIFY threadChanged)
    Q_PROPERTY(QString contextUrl READ contextUrl NOTIFY threadChanged)
    Q_PROPERTY(RecordListModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool canReply READ canReply NOTIFY threadChanged)
    Q_PROPERTY(QString replyNote READ replyNote NOTIFY threadChanged)
    Q_PROPERTY(QString replyHint READ replyHint NOTIFY threadChanged)
    Q_PROPERTY(int maxLength READ maxLength NOTIFY threadChanged)
    Q_PROPERTY(QString statusAction READ statusAction NOTIFY threadChanged)
    // "" for a direct message, which cannot be hidden.
    Q_PROPERTY(QString hideAction READ hideAction NOTIFY threadChanged)
    // The reply field's text, cut to maxLength.
    Q_PROPERTY(QString reply READ reply WRITE setReply NOTIFY replyChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static constexpr int dmLimit = 1000;
    static constexpr int commentLimit = 2200;

    explicit ConversationState(QObject *parent = nullptr);

    QString threadId() const { return _threadId; }
    // Shows the thread; a thread whose last load failed is loaded again.
    void setThreadId(const QString &id);

    QString phase() const;
    QString errorMessage() const;
    QString title() const { return _view.title; }
    QString subtitle() const { return _view.subtitle; }
    bool isDm() const { return _view.dm; }
    QString threadLabel() const { return _view.label; }
    QString contextLine() const { return _view.contextLine; }
    QString contextUrl() const { return _view.contextUrl; }
    RecordListModel *messages() const { return _messages; }
    RecordListModel *labelPills() const { return _labelPills; }
    bool canReply() const { return _view.canReply; }
    QString replyNote() const { return _view.replyNote; }
    QString replyHint() const;
    int maxLength() const { return _view.dm ? dmLimit : commentLimit; }
    QString statusAction() const;
    QString hideAction() const;
    QString reply() const { return _reply; }
    void setReply(const QString &text);
    // For the field: what to take back before the caret so that the reply
    // stays within maxLength (input past it is refused where it was typed).
    Q_INVOKABLE int overflowBefore(const QString &text, int caret) const {
        return inbox::overflowBefore(text, caret, maxLength());
    }
    bool busy() const { return _busy; }

    // `_send`.
    Q_INVOKABLE void send();
    QCoro::Task<> sendTask();
    // Changes made from the sheet.
    Q_INVOKABLE void setThreadLabelTo(const QString &label);
    Q_INVOKABLE void toggleStatus();
    Q_INVOKABLE void toggleHidden();
    QCoro::Task<> setLabelTask(QString label);
    QCoro::Task<> toggleStatusTask();
    QCoro::Task<> toggleHiddenTask();
    // Opens the commented post in the default browser.
    Q_INVOKABLE void openPost();

signals:
    void threadIdChanged();
    void threadChanged();
    void replyChanged();
    void busyChanged();

private:
    // What the sheet shows of a loaded thread.
    struct View {
        bool readable = false;
        QString title, subtitle, label, contextLine, contextUrl, replyNote, status;
        bool dm = false, canReply = false, hidden = false;
    };
    enum class Method { post, patch };

    void _onThread();
    // `_act`: true when the server took the change.
    QCoro::Task<bool> _act(Method method, QString path, json body, QString done, bool clearsReply);
    void _setBusy(bool busy);

    QPointer<AppState> _state;
    QPointer<InboxStore> _store;
    QString _threadId;
    std::shared_ptr<ThreadEntry> _entry;
    View _view;
    ThreadMessageRows *_messages = nullptr;
    RecordListModel *_labelPills = nullptr;
    QString _reply;
    bool _busy = false;
};
