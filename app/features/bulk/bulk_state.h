#pragma once

#include "base/instant.h"
#include "data/models.h"
#include "data/uploads.h"
#include "state/list_models.h"
#include "state/providers.h"
#include "state/state_entries.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The picked files of a bulk run, in pick order: each row's upload and the
// posting time it will get.
class BulkTaskList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the bulk scheduler")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TaskRole = Qt::UserRole + 1, FileNameRole, SlotTextRole };

    explicit BulkTaskList(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(_tasks.size()); }

    const QList<QPointer<UploadTask>> &tasks() const { return _tasks; }
    void append(UploadTask *task, const QString &slotText);
    void setSlotTexts(const QStringList &texts);
    QString slotText(int row) const { return _slotTexts.value(row); }

signals:
    void countChanged();

private:
    QList<QPointer<UploadTask>> _tasks;
    QStringList _slotTexts;
};

// The bulk scheduler sheet's state: one client's queue filled with a batch
// of media, one scheduled post per uploaded file at the client's next free
// posting times, all with one caption and the same accounts.
class BulkSchedulerState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY clientChanged)
    Q_PROPERTY(QString clientId READ clientId WRITE setClientId NOTIFY clientChanged)
    Q_PROPERTY(QString clientName READ clientName NOTIFY clientChanged)
    // The client's accounts, as the account chips show them.
    Q_PROPERTY(RecordListModel *accounts READ accountsModel NOTIFY clientChanged)
    Q_PROPERTY(QStringList selectedAccountIds READ selectedAccountIds NOTIFY selectionChanged)
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY captionChanged)
    Q_PROPERTY(BulkTaskList *tasks READ tasks CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY doneCountChanged)
    // "" while the client has posting times.
    Q_PROPERTY(QString noTimesWarning READ noTimesWarning NOTIFY clientChanged)
    Q_PROPERTY(QString footerText READ footerText NOTIFY footerChanged)
    Q_PROPERTY(QString scheduleLabel READ scheduleLabel NOTIFY footerChanged)
    Q_PROPERTY(bool canSchedule READ canSchedule NOTIFY footerChanged)

public:
    static inline const QStringList pickExtensions{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                   QStringLiteral("png"), QStringLiteral("webp"),
                                                   QStringLiteral("mp4"), QStringLiteral("mov")};
    // How often an upload still under way is looked at while scheduling.
    static inline std::chrono::milliseconds uploadPoll{300};

    explicit BulkSchedulerState(QObject *parent = nullptr);
    BulkSchedulerState(AppState *state, QObject *parent = nullptr);
    ~BulkSchedulerState() override;

    AppState *appState() const { return _state; }
    void setAppState(AppState *state);
    QString clientId() const { return _clientId; }
    void setClientId(const QString &id);
    std::optional<Client> client() const;
    QString clientName() const;
    RecordListModel *accountsModel() const;
    QStringList selectedAccountIds() const { return _selected; }
    QString caption() const { return _caption; }
    void setCaption(const QString &caption);
    BulkTaskList *tasks() const { return _tasks; }
    bool busy() const { return _busy; }
    int doneCount() const { return _doneCount; }
    const QList<Instant> &slotTimes() const { return _slots; }
    QString noTimesWarning() const;
    QString footerText() const;
    QString scheduleLabel() const;
    bool canSchedule() const { return _tasks->count() > 0; }

    // Usable accounts can be chosen: "connected" or "expiring".
    static bool usable(const Account &account);
    // Adds an enabled account's id or takes it out.
    Q_INVOKABLE void toggleAccount(const QString &accountId);

    // The platform's file picker, then one upload per file it takes.
    QCoro::Task<> pickTask();
    Q_INVOKABLE QCoro::QmlTask pick();
    // Uploads the files and computes the slots for every task again.
    QCoro::Task<> addFiles(QList<PickedFile> files);
    QCoro::Task<> computeSlots();

    // One scheduled post per finished upload; refusals are error notices.
    QCoro::Task<> scheduleTask();
    Q_INVOKABLE QCoro::QmlTask schedule();

    // The sheet went away: nothing changes state after a wait any more.
    Q_INVOKABLE void dismiss();

signals:
    void clientChanged();
    void selectionChanged();
    void captionChanged();
    void busyChanged();
    void doneCountChanged();
    void footerChanged();
    // Every post is made: the sheet closes and shows `notice` (not an error).
    void finished(const QString &notice);

private:
    void _initSelection();
    void _setBusy(bool busy);

    QPointer<AppState> _state;
    QString _clientId;
    QPointer<RecordEntry> _clientEntry;
    QPointer<AccountListModel> _accounts;
    QStringList _selected;
    bool _selectionMade = false;
    QString _caption;
    BulkTaskList *_tasks;
    QList<Instant> _slots;
    quint64 _slotRun = 0;
    bool _busy = false;
    int _doneCount = 0;
    bool _gone = false;
};
