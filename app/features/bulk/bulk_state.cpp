/*
 * Turns a batch of picked files into scheduled posts for one client. `pickTask` asks the platform
 * for files, `addFiles` starts their uploads and appends the rows, `computeSlots` finds free
 * posting times, and `scheduleTask` makes the posts, pairing row i with slot i, so rows and slots
 * must keep the same order. Waits can outlast the sheet, so steps that resume test `self` first
 * and `_gone` second before they touch members.
 */
#include "features/bulk/bulk_state.h"

#include "base/format.h"
#include "base/logging.h"
#include "core/widgets/feedback.h"
#include "data/repository.h"
#include "platform/platform_messenger.h"
#include "state/list_models.h"
#include "state/providers.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QFileInfo>
#include <QSet>

#include <exception>

namespace {

const QString scheduleAction = QStringLiteral("schedule");
const QString noSlotText = QStringLiteral("No slot");
const QString pickMethod = QStringLiteral("pickFiles");

QString slotTextFor(const std::optional<Instant> &slot, const QString &zone) {
    if (!slot)
        return noSlotText;
    return format::formatDay(*slot, zone) + QStringLiteral(", ") + format::formatTime(*slot, zone);
}

// The picker answers absolute paths; a map with the path, name and size is
// taken too.
QList<PickedFile> pickedFiles(const QVariant &answer) {
    QList<PickedFile> files;
    for (const QVariant &entry : answer.toList()) {
        PickedFile file;
        // A map may bring its own name and size; any other entry is read as a bare path.
        if (entry.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = entry.toMap();
            file.path = map.value(QStringLiteral("path")).toString();
            file.name = map.value(QStringLiteral("name")).toString();
            if (map.contains(QStringLiteral("size")))
                file.size = map.value(QStringLiteral("size")).toLongLong();
        } else {
            file.path = entry.toString();
        }
        // An entry without a path cannot be uploaded, so it is dropped and the rest are still
        // taken.
        if (file.path.isEmpty())
            continue;
        const QFileInfo info(file.path);
        if (file.name.isEmpty())
            file.name = info.fileName();
        // The disk is asked only when the answer left the size unset, and only for a path that
        // exists.
        if (!file.size && info.exists())
            file.size = info.size();
        files.append(file);
    }
    return files;
}

// Only Instagram gets an option, chosen by the media kind: a video becomes "reel", anything else
// "feed". Other platforms get an empty object, not null.
json optionsFor(const Account &account, const MediaItem &item) {
    json options = json::object();
    if (account.platform == QLatin1String("instagram"))
        options["ig_format"] = item.kind == QLatin1String("video") ? "reel" : "feed";
    return options;
}

}  // namespace

// ---- BulkTaskList ----

int BulkTaskList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_tasks.size()); }

QVariant BulkTaskList::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= _tasks.size())
        return {};
    // Rows hold QPointers, so a row stays when its task is deleted; it then shows an empty file
    // name.
    UploadTask *task = _tasks[index.row()];
    switch (role) {
    case TaskRole:
        return QVariant::fromValue<QObject *>(task);
    case FileNameRole:
        return task ? task->fileName() : QString();
    case SlotTextRole:
        return _slotTexts.value(index.row(), noSlotText);
    default:
        return {};
    }
}

QHash<int, QByteArray> BulkTaskList::roleNames() const {
    return {{TaskRole, "task"}, {FileNameRole, "fileName"}, {SlotTextRole, "slotText"}};
}

// Both lists grow between the begin and end calls, so a view that reads the new row finds its task
// and its text together.
void BulkTaskList::append(UploadTask *task, const QString &slotText) {
    const int row = int(_tasks.size());
    beginInsertRows(QModelIndex(), row, row);
    _tasks.append(task);
    _slotTexts.append(slotText);
    endInsertRows();
    emit countChanged();
}

// Rows beyond the end of `texts` fall back to "No slot": two texts for three rows reset the third.
// Only rows whose text differs are written and signalled, which spares the view needless updates.
void BulkTaskList::setSlotTexts(const QStringList &texts) {
    for (int row = 0; row < _tasks.size(); ++row) {
        const QString text = texts.value(row, noSlotText);
        if (_slotTexts.value(row) == text)
            continue;
        _slotTexts[row] = text;
        emit dataChanged(index(row), index(row), {SlotTextRole});
    }
}

// ---- BulkSchedulerState ----

BulkSchedulerState::BulkSchedulerState(QObject *parent) : BulkSchedulerState(AppState::instance(), parent) {}

BulkSchedulerState::BulkSchedulerState(AppState *state, QObject *parent)
    : QObject(parent), _state(state), _tasks(new BulkTaskList(this)) {
    // The footer text, the button label and `canSchedule` all depend on the row count, so a new
    // row must refresh them.
    connect(_tasks, &BulkTaskList::countChanged, this, &BulkSchedulerState::footerChanged);
}

BulkSchedulerState::~BulkSchedulerState() { _gone = true; }

void BulkSchedulerState::setAppState(AppState *state) {
    if (state == _state)
        return;
    _state = state;
    // The id is cleared first because `setClientId` ignores an id that is already attached; this
    // way the same client is looked up again in the new state.
    const QString id = _clientId;
    _clientId.clear();
    setClientId(id);
}

void BulkSchedulerState::setClientId(const QString &id) {
    // The same id is skipped only once its entry is attached. An id set while there was no state
    // can therefore be set again and still take effect.
    if (id == _clientId && _clientEntry)
        return;
    // The entries come from the state and may live on after the switch, so the old client's
    // signals must be cut off or they would keep refreshing this sheet.
    if (_clientEntry)
        disconnect(_clientEntry, nullptr, this, nullptr);
    if (_accounts)
        disconnect(_accounts, nullptr, this, nullptr);
    _clientId = id;
    _clientEntry = nullptr;
    _accounts = nullptr;
    _selected.clear();
    _selectionMade = false;
    if (_state && !id.isEmpty()) {
        _clientEntry = _state->clientByIdProvider(id);
        connect(_clientEntry, &RecordEntry::valueChanged, this, &BulkSchedulerState::clientChanged);
        connect(_clientEntry, &RecordEntry::valueChanged, this, &BulkSchedulerState::footerChanged);
        _accounts = _state->accountsForClientProvider(id);
        // The chips start with every usable account once the list is known.
        connect(_accounts, &RecordListModel::countChanged, this, &BulkSchedulerState::_initSelection);
        // The list may already be filled, in which case no count change would come to trigger the
        // first selection.
        _initSelection();
    }
    emit clientChanged();
    emit selectionChanged();
    emit footerChanged();
}

// Runs on every count change but selects only once, at the first non-empty list. Later changes to
// the list leave the user's choice alone.
void BulkSchedulerState::_initSelection() {
    if (_selectionMade || !_accounts || _accounts->count() == 0)
        return;
    _selectionMade = true;
    for (const Account &account : _accounts->items())
        if (usable(account))
            _selected.append(account.id);
    emit selectionChanged();
}

std::optional<Client> BulkSchedulerState::client() const {
    if (!_clientEntry)
        return std::nullopt;
    // The cast holds because `_clientEntry` is only ever set from `clientByIdProvider`.
    return static_cast<ClientEntry *>(_clientEntry.data())->current();
}

QString BulkSchedulerState::clientName() const {
    const auto c = client();
    return c ? c->name : QString();
}

RecordListModel *BulkSchedulerState::accountsModel() const { return _accounts; }

void BulkSchedulerState::setCaption(const QString &caption) {
    if (caption == _caption)
        return;
    _caption = caption;
    emit captionChanged();
}

QString BulkSchedulerState::noTimesWarning() const {
    const auto c = client();
    // A client that has not loaded yet gives no warning, since its posting times are still
    // unknown.
    if (!c || !c->postingTimes.isEmpty())
        return QString();
    return c->name + QStringLiteral(" has no posting times. Add them in Settings → Clients first.");
}

QString BulkSchedulerState::footerText() const {
    const auto c = client();
    if (_tasks->count() > 0)
        return QString::number(_tasks->count()) + QStringLiteral(" posts · times in ") +
               format::shortZone(c ? c->timezone : QString());
    return QStringLiteral("Pick files to fill ") + clientName() + QStringLiteral("'s queue");
}

// While busy the label counts posts made, not rows passed: with five rows and two posts made it
// reads "Scheduling 2/5", even if a third row was skipped for a failed upload.
QString BulkSchedulerState::scheduleLabel() const {
    if (_busy)
        return QStringLiteral("Scheduling ") + QString::number(_doneCount) + QLatin1Char('/') +
               QString::number(_tasks->count());
    return QStringLiteral("Schedule ") + QString::number(_tasks->count());
}

bool BulkSchedulerState::usable(const Account &account) {
    return account.status == QLatin1String("connected") || account.status == QLatin1String("expiring");
}

void BulkSchedulerState::toggleAccount(const QString &accountId) {
    if (!_accounts)
        return;
    const QList<Account> accounts = _accounts->items();
    const auto found =
        std::find_if(accounts.begin(), accounts.end(), [&](const Account &a) { return a.id == accountId; });
    // Unknown and unusable accounts are ignored, so a tap on a disabled chip changes nothing.
    if (found == accounts.end() || !usable(*found))
        return;
    // Marks the selection as the user's own, so `_initSelection` will not add to it later.
    _selectionMade = true;
    if (_selected.contains(accountId))
        _selected.removeAll(accountId);
    else
        _selected.append(accountId);
    emit selectionChanged();
}

// The object may outlive its sheet; this flag makes waiting steps end without changing its state,
// while a scheduling run still goes on making its posts.
void BulkSchedulerState::dismiss() { _gone = true; }

void BulkSchedulerState::_setBusy(bool busy) {
    if (busy == _busy)
        return;
    _busy = busy;
    emit busyChanged();
    // `scheduleLabel` reads `_busy` but is announced through the footer signal.
    emit footerChanged();
}

QCoro::Task<> BulkSchedulerState::pickTask() {
    QPointer<BulkSchedulerState> self = this;
    PlatformMessenger *messenger = _state ? _state->messenger() : nullptr;
    if (!messenger || _busy)
        co_return;
    QVariantMap arguments;
    arguments.insert(QString::fromUtf8("allowMultiple"), true);
    arguments.insert(QString::fromUtf8("extensions"), pickExtensions);
    const QString channel = QString::fromLatin1(channels::filePicker);
    QVariant answer;
    try {
        answer = co_await messenger->invoke(channel, pickMethod, QVariant(arguments));
    } catch (const PlatformException &e) {
        // A picker failure is only logged; the rows already listed stay as they are.
        qCWarning(lcScreens).noquote() << "File picker failed:" << e.message();
        co_return;
    }
    // `self` must come first: once the object is deleted, `_gone` can no longer be read.
    if (!self || _gone)
        co_return;
    QList<PickedFile> files = pickedFiles(answer);
    if (files.isEmpty())
        co_return;
    co_await addFiles(std::move(files));
}

QCoro::QmlTask BulkSchedulerState::pick() {
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would be lost with the lambda when `pick` returns.
    auto run = [](QPointer<BulkSchedulerState> self) -> QCoro::Task<QVariant> {
        if (self)
            co_await self->pickTask();
        co_return QVariant();
    };
    QPointer<BulkSchedulerState> self = this;
    return run(self);
}

QCoro::Task<> BulkSchedulerState::addFiles(QList<PickedFile> files) {
    if (!_state || _clientId.isEmpty())
        co_return;
    UploadManager *uploads = _state->uploadsProvider();
    for (const PickedFile &file : files) {
        // The upload is only started here, not awaited, so slots are computed while files are
        // still on their way.
        UploadTask *task = uploads->start(_clientId, file);
        // A kind of file the server does not take is left out quietly.
        if (task)
            _tasks->append(task, noSlotText);
    }
    co_await computeSlots();
}

QCoro::Task<> BulkSchedulerState::computeSlots() {
    QPointer<BulkSchedulerState> self = this;
    // Each call takes a new number. If files are added while run 1 still waits, run 2 begins, and
    // run 1 finds 1 != 2 at its end and drops its result.
    const quint64 run = ++_slotRun;
    const std::optional<Client> client = this->client();
    const int wanted = _tasks->count();
    QList<Instant> freeSlots;
    if (client && _state) {
        // The repository can go away during a wait, so the loops test this pointer again before
        // each further request.
        QPointer<Repository> repo = _state->repoProvider();
        QSet<std::int64_t> taken;
        std::optional<Instant> after;
        const Client asked = *client;
        while (freeSlots.size() < wanted && repo) {
            std::optional<Instant> answer = co_await repo->nextFreeSlot(asked, after);
            // An answer already handed out is passed back as `after` to ask for a later one, so no
            // two rows share a time.
            while (answer && taken.contains(answer->micros()) && repo) {
                after = answer;
                answer = co_await repo->nextFreeSlot(asked, after);
            }
            // No further time is free. With five rows and three times found, the last two rows
            // show "No slot" and `scheduleTask` refuses the batch.
            if (!answer)
                break;
            freeSlots.append(*answer);
            taken.insert(answer->micros());
            after = answer;
        }
    }
    // Only the latest computation is shown, and only while the sheet is.
    if (!self || _gone || run != _slotRun)
        co_return;
    _slots = freeSlots;
    const QString zone = client ? client->timezone : QString();
    QStringList texts;
    for (int i = 0; i < _tasks->count(); ++i) {
        const std::optional<Instant> slot = i < _slots.size() ? std::optional<Instant>(_slots[i]) : std::nullopt;
        texts.append(slotTextFor(slot, zone));
    }
    _tasks->setSlotTexts(texts);
    emit footerChanged();
}

QCoro::Task<> BulkSchedulerState::scheduleTask() {
    QPointer<BulkSchedulerState> self = this;
    if (_busy || !_state)
        co_return;
    const std::optional<Client> client = this->client();
    if (!client)
        co_return;
    if (_selected.isEmpty()) {
        Feedback::instance()->showNotice(QString::fromUtf8("Choose at least one account."), true);
        co_return;
    }
    // Every row needs a slot, even one whose upload may yet fail, so a shortage stops the batch
    // before any post is made.
    if (_slots.size() < _tasks->count()) {
        Feedback::instance()->showNotice(
            QString::fromUtf8("Not enough free slots. Add posting times for ") + client->name + QString::fromUtf8("."),
            true);
        co_return;
    }
    _setBusy(true);

    QList<Account> accounts;
    for (const QString &id : _selected) {
        // An id without a current account record is left out of the targets.
        const std::optional<Account> &account = _state->accountByIdProvider(id)->current();
        if (account)
            accounts.append(*account);
    }
    // What the run needs is copied: it goes on when the sheet is closed.
    const QList<QPointer<UploadTask>> tasks = _tasks->tasks();
    const QList<Instant> freeSlots = _slots;
    const QString caption = _caption;
    QPointer<Repository> repo = _state->repoProvider();

    for (int i = 0; i < tasks.size(); ++i) {
        QPointer<UploadTask> task = tasks[i];
        // Rows are handled strictly in order, so a slow upload holds back the posts after it. The
        // QPointer ends the wait if the task is deleted meanwhile.
        while (task && task->state() == UploadState::uploading)
            co_await QCoro::sleepFor(uploadPoll);
        // A failed upload makes no post; its slot stays free.
        if (!task || task->state() != UploadState::done || !task->result() || !repo)
            continue;
        const MediaItem item = *task->result();
        QList<PostTarget> targets;
        for (const Account &account : accounts) {
            PostTarget target;
            target.accountId = account.id;
            target.options = optionsFor(account, item);
            targets.append(target);
        }
        PostMedia media;
        media.mediaId = item.id;
        media.position = 0;
        media.crop = QString::fromUtf8("4:5");
        media.item = item.brief();
        QList<PostMedia> mediaList;
        mediaList.append(media);
        // Slots are not moved up after a failure: if the second of three uploads fails, posts go
        // to slots 0 and 2. The earlier size check keeps this index in range.
        const std::optional<Instant> at = freeSlots[i];
        try {
            co_await repo->createPost(scheduleAction, caption, *client, mediaList, targets, client->timezone, at);
        } catch (const std::exception &e) {
            // The run ends here; the posts made so far stay.
            const QString message = QString::fromUtf8(e.what());
            Feedback::instance()->showNotice(message, true);
            co_return;
        }
        // The post is made either way; only the progress is withheld once the sheet is gone.
        if (self && !_gone) {
            ++_doneCount;
            emit doneCountChanged();
            emit footerChanged();
        }
    }
    // A dismissed sheet gets no `finished`, as there is nothing left to close.
    if (!self || _gone)
        co_return;
    // The count covers posts really made, so three rows with one failed upload report two.
    emit finished(QString::fromUtf8("Scheduled ") + QString::number(_doneCount) + QString::fromUtf8(" posts for ") +
                  client->name);
}

QCoro::QmlTask BulkSchedulerState::schedule() {
    auto run = [](QPointer<BulkSchedulerState> self) -> QCoro::Task<QVariant> {
        if (self)
            co_await self->scheduleTask();
        co_return QVariant();
    };
    // The QPointer lets the coroutine test whether this object still exists before it calls
    // `scheduleTask`.
    QPointer<BulkSchedulerState> self = this;
    return run(self);
}
