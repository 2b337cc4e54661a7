#pragma once

#include "features/inbox/inbox_store.h"
#include "state/list_models.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>

class AppState;
struct LiveEvent;

// The inbox's rows, keyed by thread id. Roles: threadId, kind, author, initial, text, when, label,
// meta (the third line after the label pill), accessibleName.
class InboxThreadRows : public RecordRows<InboxThread> {
public:
    // `texts` gives a row's values by role name.
    using Texts = std::function<QVariantMap(const InboxThread &)>;
    InboxThreadRows(Texts texts, QObject *parent);
    static QList<QByteArray> roles();
};

// Label pills, keyed by their key, changed in place so their colours can
// animate. Roles: key, text, accessibleName, selected.
class InboxPillRows : public RecordRows<QVariantMap> {
public:
    explicit InboxPillRows(QObject *parent);
};

// The inbox tab's view-model: one per shown screen. It follows the selected
// client, the tab and the label pill, keeps the screen's subscription to the
// live events and runs the inbox sync.
class InboxScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    // "loading" (first load of this list), "failed", "empty" or "threads".
    Q_PROPERTY(QString phase READ phase NOTIFY listChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY listChanged)
    Q_PROPERTY(RecordListModel *threads READ threads CONSTANT)
    // One map per pill in order: key, name, count (undefined when none),
    // text, accessibleName.
    Q_PROPERTY(QVariantList pills READ pills NOTIFY pillsChanged)
    // The same pills as rows, with `selected`.
    Q_PROPERTY(RecordListModel *pillRows READ pillRows CONSTANT)
    // One map per account that needs attention: message, clientId, route.
    Q_PROPERTY(QVariantList banners READ banners NOTIFY accountsChanged)
    // A connected Instagram account is in view (the selected client's, or any).
    Q_PROPERTY(bool hasInstagram READ hasInstagram NOTIFY accountsChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY emptyChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyChanged)
    // Whether the screen is in view. Out of view its row times stand still:
    // moving them on would make the window draw though nothing shown changed.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    // Row times are relabelled this often while shown, so "now" does not
    // linger. Tests shorten it.
    static inline int relabelMs = 60 * 1000;

    explicit InboxScreenState(QObject *parent = nullptr);
    ~InboxScreenState() override;

    QString status() const;
    void setStatus(const QString &status);
    QString label() const;
    void setLabel(const QString &label);
    bool syncing() const { return _syncing; }
    QString phase() const;
    QString errorMessage() const;
    RecordListModel *threads() const { return _rows; }
    QVariantList pills() const;
    RecordListModel *pillRows() const { return _pillRows; }
    QVariantList banners() const;
    bool hasInstagram() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    bool shown() const { return _shown; }
    void setShown(bool shown);

    // `_sync`: at most one at a time; the notice tells what it found.
    Q_INVOKABLE void sync();
    QCoro::Task<> syncTask();
    // For a pull to refresh: settles when the sync has ended.
    Q_INVOKABLE QCoro::QmlTask syncNow();
    // `_refreshInbox`.
    Q_INVOKABLE void refresh();

    InboxQuery query() const;
    // A row's texts, as the list shows them. Throws models::ModelError for a
    // thread that cannot be read.
    static QVariantMap describe(const InboxThread &thread, bool showClient, const QString &clientName,
                                const QDateTime &now = QDateTime::currentDateTime());

signals:
    void statusChanged();
    void labelChanged();
    void syncingChanged();
    void listChanged();
    void pillsChanged();
    void accountsChanged();
    void emptyChanged();
    void shownChanged();

private:
    void _bind();
    void _onList();
    void _rebuildRows();
    void _onLive(const LiveEvent &event);
    void _updatePills();
    void _setSyncing(bool syncing);
    QList<Account> _instagramAccounts() const;
    QString _clientName(const QString &clientId) const;

    QPointer<AppState> _state;
    QPointer<InboxStore> _store;
    std::shared_ptr<InboxThreadsEntry> _list;
    std::shared_ptr<InboxCountsEntry> _counts;
    InboxThreadRows *_rows = nullptr;
    InboxPillRows *_pillRows = nullptr;
    bool _showClient = true;
    bool _syncing = false;
    bool _shown = true;
    // What the rows' times were last told against: the present while shown,
    // so a reload out of view makes the same rows.
    QDateTime _labelledAt = QDateTime::currentDateTime();
    QTimer _relabel;
};
