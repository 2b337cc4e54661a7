#include "features/composer/composer_state.h"

#include "base/async.h"
#include "base/format.h"
#include "base/text_count.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/feedback.h"
#include "data/api/api_client.h"
#include "data/api/api_exception.h"
#include "data/cache/app_db.h"
#include "data/cache/cache_failure.h"
#include "data/repository.h"
#include "data/uploads.h"
#include "features/composer/composer_rows.h"
#include "platform/platform_messenger.h"
#include "state/list_models.h"
#include "state/providers.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <QCoro/QCoroTimer>

using composer::ComposerDraft;
using composer::ComposerFacts;
using composer::ComposerTarget;

// Texts and values the coroutines below use; kept out of their bodies.
namespace {

QString previewPath() { return QStringLiteral("/api/posts/preview"); }
QString restoredText() { return QStringLiteral("Restored your unsent post"); }
QString keptText() { return QStringLiteral("Kept as an unsent post. It will be here when you open New Post again."); }
QString uploadFailedText() { return QStringLiteral("Upload failed."); }
QString scheduledStatus() { return QStringLiteral("scheduled"); }

void notify(const QString &message, bool error) { Feedback::instance()->showNotice(message, error); }

QString actionFor(ComposerWhen when) {
    switch (when) {
    case ComposerWhen::queue:
        return QStringLiteral("queue");
    case ComposerWhen::pick:
        return QStringLiteral("schedule");
    case ComposerWhen::now:
        return QStringLiteral("publish_now");
    case ComposerWhen::draft:
        return QStringLiteral("draft");
    }
    return QStringLiteral("draft");
}

QVariantMap accountRow(const Account &a) {
    QVariantMap row;
    row.insert(QStringLiteral("key"), a.id);
    row.insert(QStringLiteral("id"), a.id);
    row.insert(QStringLiteral("platform"), a.platform);
    row.insert(QStringLiteral("handle"), a.handle);
    row.insert(QStringLiteral("displayName"), a.displayName);
    row.insert(QStringLiteral("avatarUrl"), a.avatarUrl.value_or(QString()));
    row.insert(QStringLiteral("status"), a.status);
    row.insert(QStringLiteral("usable"), composer::isUsable(a));
    return row;
}

std::optional<MediaItem> mediaItemOf(const QVariant &value) {
    try {
        const QByteArray text = QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
        return MediaItem::fromJson(json::parse(text.toStdString()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

PickedFile pickedFileOf(const QVariant &value) {
    PickedFile file;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        file.path = map.value(QStringLiteral("path")).toString();
        file.name = map.value(QStringLiteral("name"), QFileInfo(file.path).fileName()).toString();
        if (map.contains(QStringLiteral("size")))
            file.size = map.value(QStringLiteral("size")).toLongLong();
    } else {
        file.path = value.toString();
        file.name = QFileInfo(file.path).fileName();
    }
    if (!file.size) {
        const QFileInfo info(file.path);
        if (info.exists())
            file.size = info.size();
    }
    return file;
}

QVariantMap pickArguments() {
    QVariantMap args;
    args.insert(QStringLiteral("allowMultiple"), true);
    args.insert(QStringLiteral("extensions"),
                QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                            QStringLiteral("webp"), QStringLiteral("mp4"), QStringLiteral("mov")});
    return args;
}

// The Repository calls of one submit, fixed before the first of them runs,
// so they all go through even when the composer closes in between.
struct SubmitPlan {
    std::optional<Post> editing;
    ComposerWhen choice = ComposerWhen::queue;
    QString caption;
    Client client;
    QList<PostMedia> media;
    QList<PostTarget> targets;
    std::optional<Instant> pickedTime;
    std::optional<Instant> queueSlot;
    QString draftKey;
};

QCoro::Task<> runSubmit(Repository *repo, SubmitPlan plan) {
    const std::optional<Instant> time = plan.choice == ComposerWhen::pick ? plan.pickedTime : std::optional<Instant>();
    if (!plan.editing) {
        const QString action = actionFor(plan.choice);
        co_await repo->createPost(action, plan.caption, plan.client, plan.media, plan.targets, plan.client.timezone,
                                  time);
    } else {
        const Post opened = *plan.editing;
        co_await repo->updatePost(opened, plan.caption, plan.media, time, plan.targets);
        // The status change starts from the post as just updated: starting
        // from the opened copy would write its old caption, media and
        // targets back over the edit in the cache.
        PostChanges changes;
        changes.caption = plan.caption;
        changes.media = plan.media;
        changes.scheduledAt = time;
        changes.targets = plan.targets;
        const Post updated = opened.copyWith(changes);
        const bool wasScheduled = opened.status == scheduledStatus();
        if (plan.choice == ComposerWhen::now) {
            co_await repo->publishNow(updated);
        } else if (plan.choice == ComposerWhen::draft) {
            if (wasScheduled)
                co_await repo->unschedule(updated);
        } else if (!wasScheduled) {
            std::optional<Instant> at = plan.choice == ComposerWhen::pick ? plan.pickedTime : plan.queueSlot;
            if (!at && plan.choice == ComposerWhen::queue) {
                // No slot had arrived yet: ask for it now rather than leave the post unscheduled.
                std::optional<Instant> slot = co_await repo->nextFreeSlot(plan.client);
                at = slot;
            }
            if (at)
                co_await repo->schedule(updated, *at);
        }
    }
    co_await repo->clearComposerDraft(plan.draftKey);
}

}  // namespace

// ---- set-up and tear-down ----

bool ComposerState::Attachment::failed() const { return !ready() && task && task->state() == UploadState::failed; }

ComposerState::ComposerState(AppState *state, std::optional<Post> editing, std::optional<Instant> at, QObject *parent)
    : QObject(parent), _state(state), _editing(std::move(editing)), _at(at) {
    _chips = new ComposerRows(
        {"key", "id", "platform", "handle", "displayName", "avatarUrl", "status", "usable", "selected"}, this);
    _targetRows = new ComposerRows({"key", "id", "platform", "handle", "displayName", "avatarUrl", "status", "usable",
                                    "hasOverride", "overrideText", "igFormat"},
                                   this);
    _threadRows = new ComposerRows({"key", "index", "text", "weightedLength"}, this);
    _attachmentRows = new ComposerRows({"key", "mediaId", "taskId", "fileName", "kind", "storageKey", "thumbKey",
                                        "width", "height", "crop", "ready", "state", "progress", "error", "item"},
                                       this);

    _draftTimer.setSingleShot(true);
    _previewTimer.setSingleShot(true);
    connect(&_draftTimer, &QTimer::timeout, this, &ComposerState::_saveDraftNow);
    connect(&_previewTimer, &QTimer::timeout, this, [this] { async::spawn(fetchServerPreview()); });
    for (auto signal : {&ComposerState::whenChanged, &ComposerState::queueSlotChanged, &ComposerState::clientChanged})
        connect(this, signal, this, &ComposerState::whenDescriptionChanged);

    // The application's lists re-emit after their derived entries are set;
    // a queued call reads them once all of them are.
    for (RecordListModel *list : {static_cast<RecordListModel *>(_state->accountsProvider()),
                                  static_cast<RecordListModel *>(_state->clientsProvider())}) {
        connect(list, &QAbstractItemModel::rowsInserted, this, &ComposerState::_followClient, Qt::QueuedConnection);
        connect(list, &QAbstractItemModel::rowsRemoved, this, &ComposerState::_followClient, Qt::QueuedConnection);
        connect(list, &QAbstractItemModel::rowsMoved, this, &ComposerState::_followClient, Qt::QueuedConnection);
        connect(list, &QAbstractItemModel::dataChanged, this, &ComposerState::_followClient, Qt::QueuedConnection);
    }
    _state->activeClientsProvider();

    if (!_editing) {
        const std::optional<QString> &selected = _state->selectedClientIdProvider()->state();
        if (selected) {
            _clientId = selected;
        } else {
            const QList<Client> active = _state->activeClientsProvider()->items();
            if (!active.isEmpty())
                _clientId = active.first().id;
        }
        if (_at) {
            _when = ComposerWhen::pick;
            _pickedTime = _at;
        }
        _selectDefaultAccounts();
        _defaultsPending = !_state->accountsProvider()->hasValue();
    } else {
        const Post &post = *_editing;
        _clientId = post.clientId;
        _caption = post.caption;
        bool threadRead = false;
        for (const PostTarget &target : post.targets) {
            _selectedAccountIds.append(target.accountId);
            if (target.captionOverride) {
                _overrides.append({target.accountId, *target.captionOverride});
                _overridesExpanded = true;
            }
            auto format = target.options.is_object() ? target.options.find("ig_format") : target.options.end();
            if (target.options.is_object() && format != target.options.end() && format->is_string())
                _igFormats.append({target.accountId, QString::fromStdString(format->get<std::string>())});
            auto thread = target.options.is_object() ? target.options.find("thread") : target.options.end();
            // Every X target carries the same thread: read it once.
            if (!threadRead && target.options.is_object() && thread != target.options.end() && thread->is_array()) {
                threadRead = true;
                for (const json &part : *thread)
                    _threadParts.append({_nextKey++, part.is_string() ? QString::fromStdString(part.get<std::string>())
                                                                      : QString::fromStdString(part.dump())});
            }
        }
        for (const PostMedia &m : post.media)
            _appendReady(m.mediaId, m.item, m.crop);
        _when = post.status == QLatin1String("draft") ? ComposerWhen::draft : ComposerWhen::pick;
        _pickedTime = post.scheduledAt;
    }
    _syncAccountChips();
    _syncTargets();
    _syncThread();
    _syncAttachments();

    async::spawn(_restoreDraft());
    _refreshQueueSlot();
}

ComposerState::~ComposerState() { tearDown(); }

void ComposerState::tearDown() {
    _shown = false;
    _draftTimer.stop();
    _previewTimer.stop();
}

QString ComposerState::draftKey() const { return _editing ? _editing->id : QStringLiteral("new"); }

QCoro::Task<> ComposerState::opened() {
    QPointer<ComposerState> self(this);
    while (self && self->_openingRuns > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

// ---- derived values ----

std::optional<Client> ComposerState::_client() const {
    if (!_clientId)
        return std::nullopt;
    for (const Client &c : _state->clientsProvider()->items())
        if (c.id == *_clientId)
            return c;
    return std::nullopt;
}

QList<Account> ComposerState::_selectedAccounts() const {
    const QList<Account> all = _state->accountsProvider()->items();
    QList<Account> out;
    for (const QString &id : _selectedAccountIds)
        for (const Account &a : all)
            if (a.id == id) {
                out.append(a);
                break;
            }
    return out;
}

static const QString *findValue(const QList<std::pair<QString, QString>> &pairs, const QString &key) {
    for (const auto &pair : pairs)
        if (pair.first == key)
            return &pair.second;
    return nullptr;
}

static void setValue(QList<std::pair<QString, QString>> &pairs, const QString &key, const QString &value) {
    for (auto &pair : pairs)
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    pairs.append({key, value});
}

QList<ComposerTarget> ComposerState::_targets() const {
    QList<ComposerTarget> out;
    for (const Account &a : _selectedAccounts()) {
        ComposerTarget t;
        t.account = a;
        if (const QString *text = findValue(_overrides, a.id))
            t.override = *text;
        if (const QString *format = findValue(_igFormats, a.id))
            t.igFormat = *format;
        out.append(t);
    }
    return out;
}

QList<PostMedia> ComposerState::_readyMedia() const {
    QList<PostMedia> out;
    for (int i = 0; i < _attachments.size(); ++i) {
        const Attachment &a = _attachments[i];
        if (!a.ready())
            continue;
        PostMedia m;
        m.mediaId = *a.mediaId;
        m.position = i;
        m.crop = a.crop;
        m.item = *a.item;
        out.append(m);
    }
    return out;
}

std::optional<Instant> ComposerState::_effectiveTime() const {
    switch (_when) {
    case ComposerWhen::queue:
        return _queueSlot;
    case ComposerWhen::pick:
        return _pickedTime;
    case ComposerWhen::now:
        return Instant::now();
    case ComposerWhen::draft:
        return std::nullopt;
    }
    return std::nullopt;
}

QString ComposerState::_textFor(const QString &accountId) const {
    if (const QString *text = findValue(_overrides, accountId))
        return *text;
    return _caption;
}

QStringList ComposerState::_threadTexts() const {
    QStringList parts;
    for (const ThreadPart &p : _threadParts)
        parts.append(p.text);
    return parts;
}

void ComposerState::_appendReady(const QString &mediaId, const MediaBrief &item, const std::optional<QString> &crop) {
    Attachment a;
    a.key = _nextKey++;
    a.mediaId = mediaId;
    a.item = item;
    a.crop = crop;
    _attachments.append(a);
}

int ComposerState::_indexOfAttachment(int key) const {
    for (int i = 0; i < _attachments.size(); ++i)
        if (_attachments[i].key == key)
            return i;
    return -1;
}

ComposerFacts ComposerState::facts() const {
    ComposerFacts f;
    f.client = _client();
    f.selectedAccountIds = _selectedAccountIds;
    f.targets = _targets();
    f.caption = _caption;
    f.threadParts = _threadTexts();
    f.attachments = int(_attachments.size());
    for (const Attachment &a : _attachments)
        if (a.failed())
            ++f.failedAttachments;
    f.uploading = uploading();
    f.when = _when;
    f.pickedTime = _pickedTime;
    f.queueSlot = _queueSlot;
    f.preview = _preview;
    f.previewStale = _previewStale;
    f.now = Instant::now();
    return f;
}

json ComposerState::snapshot() const {
    ComposerDraft d;
    d.clientId = _clientId;
    d.caption = _caption;
    d.accounts = _selectedAccountIds;
    d.overrides = _overrides;
    d.igFormats = _igFormats;
    d.thread = _threadTexts();
    for (const Attachment &a : _attachments) {
        if (!a.ready())
            continue;
        d.media.append({*a.mediaId, a.crop, *a.item});
    }
    d.when = _when;
    d.picked = _pickedTime;
    return d.toJson();
}

// ---- client ----

QVariant ComposerState::clientValue() const {
    const std::optional<Client> c = _client();
    return c ? state_detail::jsonToVariant(c->toJson()) : QVariant();
}

QString ComposerState::clientName() const {
    const std::optional<Client> c = _client();
    return c ? c->name : QString();
}

QString ComposerState::zone() const {
    const std::optional<Client> c = _client();
    return c ? c->timezone : QStringLiteral("UTC");
}

bool ComposerState::clientHasPostingTimes() const {
    const std::optional<Client> c = _client();
    return c && !c->postingTimes.isEmpty();
}

bool ComposerState::canChangeClient() const { return !_editing && _state->activeClientsProvider()->count() > 1; }

QAbstractItemModel *ComposerState::activeClients() const { return _state->activeClientsProvider(); }

void ComposerState::changeClient(const QString &id) {
    if (_editing || !_shown || id.isEmpty() || _clientId == id)
        return;
    _clientId = id;
    // Uploads still running for the old client go on; they just leave the strip.
    _attachments.clear();
    _overrides.clear();
    _selectDefaultAccounts();
    _preview.reset();
    // The old client's slot is no time of this one.
    _queueSlot.reset();
    _syncAccountChips();
    _syncTargets();
    _syncAttachments();
    emit clientChanged();
    emit selectionChanged();
    emit attachmentsChanged();
    emit queueSlotChanged();
    _refreshQueueSlot();
    _changed();
}

void ComposerState::_followClient() {
    if (!_shown)
        return;
    if (_defaultsPending && _state->accountsProvider()->hasValue()) {
        _defaultsPending = false;
        _selectDefaultAccounts();
    }
    _syncAccountChips();
    _syncTargets();
    emit clientChanged();
    emit canChangeClientChanged();
    emit accountsChanged();
    emit selectionChanged();
    emit previewChanged();
    emit checksChanged();
}

// ---- accounts ----

QAbstractItemModel *ComposerState::accountChips() const { return _chips; }
QAbstractItemModel *ComposerState::targets() const { return _targetRows; }

int ComposerState::clientAccountCount() const {
    return _clientId ? int(_state->accountsForClientProvider(*_clientId)->items().size()) : 0;
}

QStringList ComposerState::platforms() const {
    QStringList out;
    for (const Account &a : _selectedAccounts())
        if (!out.contains(a.platform))
            out.append(a.platform);
    return out;
}

bool ComposerState::showsOptions() const {
    const QList<Account> accounts = _selectedAccounts();
    if (accounts.size() >= 2)
        return true;
    for (const Account &a : accounts)
        if (a.platform == QLatin1String("instagram"))
            return true;
    return false;
}

bool ComposerState::showsThread() const { return platforms().contains(QStringLiteral("x")); }

void ComposerState::_selectDefaultAccounts() {
    _selectedAccountIds.clear();
    if (!_clientId)
        return;
    for (const Account &a : _state->accountsForClientProvider(*_clientId)->items())
        if (composer::isUsable(a))
            _selectedAccountIds.append(a.id);
}

void ComposerState::toggleAccount(const QString &id) {
    if (!_shown)
        return;
    _defaultsPending = false;
    if (_selectedAccountIds.contains(id))
        _selectedAccountIds.removeAll(id);
    else
        _selectedAccountIds.append(id);
    _syncAccountChips();
    _syncTargets();
    emit selectionChanged();
    _changed();
}

void ComposerState::setOverridesExpanded(bool expanded) {
    if (expanded == _overridesExpanded)
        return;
    _overridesExpanded = expanded;
    emit overridesExpandedChanged();
}

void ComposerState::_syncAccountChips() {
    QList<QVariantMap> rows;
    if (_clientId)
        for (const Account &a : _state->accountsForClientProvider(*_clientId)->items()) {
            QVariantMap row = accountRow(a);
            row.insert(QStringLiteral("selected"), _selectedAccountIds.contains(a.id));
            rows.append(row);
        }
    _chips->apply(rows);
}

void ComposerState::_syncTargets() {
    QList<QVariantMap> rows;
    for (const ComposerTarget &t : _targets()) {
        QVariantMap row = accountRow(t.account);
        row.insert(QStringLiteral("hasOverride"), t.override.has_value());
        row.insert(QStringLiteral("overrideText"), t.override.value_or(QString()));
        row.insert(QStringLiteral("igFormat"), t.igFormat.isEmpty() ? QStringLiteral("feed") : t.igFormat);
        rows.append(row);
    }
    _targetRows->apply(rows);
}

// ---- texts ----

void ComposerState::setCaption(const QString &text) {
    if (text == _caption || !_shown)
        return;
    _caption = text;
    emit captionChanged();
    _syncTargets();
    _changed();
}

void ComposerState::addOverride(const QString &accountId) {
    if (!_shown || findValue(_overrides, accountId))
        return;
    _overrides.append({accountId, _caption});
    _syncTargets();
    _changed();
}

void ComposerState::removeOverride(const QString &accountId) {
    if (!_shown)
        return;
    for (int i = 0; i < _overrides.size(); ++i)
        if (_overrides[i].first == accountId) {
            _overrides.removeAt(i);
            _syncTargets();
            _changed();
            return;
        }
}

void ComposerState::setOverrideText(const QString &accountId, const QString &text) {
    const QString *current = findValue(_overrides, accountId);
    if (!_shown || !current || *current == text)
        return;
    setValue(_overrides, accountId, text);
    _syncTargets();
    _changed();
}

void ComposerState::setIgFormat(const QString &accountId, const QString &format) {
    const QString *current = findValue(_igFormats, accountId);
    if (!_shown || (current && *current == format))
        return;
    setValue(_igFormats, accountId, format);
    _syncTargets();
    _changed();
}

QAbstractItemModel *ComposerState::threadParts() const { return _threadRows; }

void ComposerState::addThreadPart() {
    if (!_shown)
        return;
    _threadParts.append({_nextKey++, QString()});
    _syncThread();
    emit threadChanged();
}

void ComposerState::removeThreadPart(int index) {
    if (!_shown || index < 0 || index >= _threadParts.size())
        return;
    _threadParts.removeAt(index);
    _syncThread();
    emit threadChanged();
    _changed();
}

void ComposerState::setThreadPart(int index, const QString &text) {
    if (!_shown || index < 0 || index >= _threadParts.size() || _threadParts[index].text == text)
        return;
    _threadParts[index].text = text;
    _syncThread();
    emit threadChanged();
    _changed();
}

void ComposerState::_syncThread() {
    QList<QVariantMap> rows;
    for (int i = 0; i < _threadParts.size(); ++i) {
        QVariantMap row;
        row.insert(QStringLiteral("key"), _threadParts[i].key);
        row.insert(QStringLiteral("index"), i);
        row.insert(QStringLiteral("text"), _threadParts[i].text);
        row.insert(QStringLiteral("weightedLength"), text_count::xWeightedLength(_threadParts[i].text));
        rows.append(row);
    }
    _threadRows->apply(rows);
}

// ---- media ----

QAbstractItemModel *ComposerState::attachments() const { return _attachmentRows; }

QVariantList ComposerState::readyMedia() const {
    QVariantList out;
    for (const PostMedia &m : _readyMedia())
        out.append(state_detail::jsonToVariant(m.toJson()));
    return out;
}

bool ComposerState::uploading() const {
    for (const Attachment &a : _attachments)
        if (!a.ready() && !(a.task && a.task->state() == UploadState::failed))
            return true;
    return false;
}

void ComposerState::_syncAttachments() {
    QList<QVariantMap> rows;
    for (const Attachment &a : _attachments) {
        QVariantMap row;
        row.insert(QStringLiteral("key"), a.key);
        row.insert(QStringLiteral("mediaId"), a.mediaId.value_or(QString()));
        row.insert(QStringLiteral("taskId"), a.task ? a.task->id() : QString());
        row.insert(QStringLiteral("fileName"), a.task ? a.task->fileName() : QString());
        row.insert(QStringLiteral("kind"), a.item ? a.item->kind : QString());
        row.insert(QStringLiteral("storageKey"), a.item ? a.item->storageKey : QString());
        row.insert(QStringLiteral("thumbKey"), a.item ? a.item->thumbKey.value_or(QString()) : QString());
        row.insert(QStringLiteral("width"), a.item && a.item->width ? QVariant(*a.item->width) : QVariant());
        row.insert(QStringLiteral("height"), a.item && a.item->height ? QVariant(*a.item->height) : QVariant());
        row.insert(QStringLiteral("crop"), a.crop.value_or(QStringLiteral("4:5")));
        row.insert(QStringLiteral("ready"), a.ready());
        row.insert(QStringLiteral("state"), a.ready()    ? QStringLiteral("ready")
                                            : a.failed() ? QStringLiteral("failed")
                                                         : QStringLiteral("uploading"));
        row.insert(QStringLiteral("progress"), a.ready() ? 1.0 : (a.task ? a.task->progress() : 0.0));
        row.insert(QStringLiteral("error"), a.task ? a.task->errorText() : QString());
        row.insert(QStringLiteral("item"), a.item ? state_detail::jsonToVariant(a.item->toJson()) : QVariant());
        rows.append(row);
    }
    _attachmentRows->apply(rows);
}

void ComposerState::pickFiles() { async::spawn(pickFilesTask()); }

QCoro::Task<> ComposerState::pickFilesTask() {
    PlatformMessenger *messenger = _state->messenger();
    if (!_client() || !messenger || !_shown)
        co_return;
    QPointer<ComposerState> self(this);
    const QString channel = QString::fromLatin1(channels::filePicker);
    const QString method = QString::fromLatin1("pickFiles");
    const QVariant arguments = pickArguments();
    const QVariant picked = co_await messenger->invoke(channel, method, arguments);
    if (!self || !self->_shown)
        co_return;
    QList<PickedFile> files;
    for (const QVariant &value : picked.toList())
        files.append(pickedFileOf(value));
    self->addFiles(files);
}

void ComposerState::addFiles(const QList<PickedFile> &files) {
    if (!_clientId || !_client() || !_shown)
        return;
    UploadManager *uploads = _state->uploadsProvider();
    for (const PickedFile &file : files) {
        UploadTask *task = uploads->start(*_clientId, file);
        if (!task)
            continue;
        Attachment a;
        a.key = _nextKey++;
        a.task = task;
        a.crop = QStringLiteral("4:5");
        _attachments.append(a);
        connect(task, &UploadTask::progressChanged, this, &ComposerState::_syncAttachments);
        connect(task, &UploadTask::stateChanged, this, [this] {
            _syncAttachments();
            emit attachmentsChanged();
            emit checksChanged();
        });
        _syncAttachments();
        emit attachmentsChanged();
        emit checksChanged();
        async::spawn(_awaitUpload(a.key));
    }
}

QCoro::Task<> ComposerState::_awaitUpload(int key) {
    QPointer<ComposerState> self(this);
    QPointer<UploadTask> task;
    for (;;) {
        if (!self || !self->_shown)
            co_return;
        const int at = self->_indexOfAttachment(key);
        // Removed from the strip: nobody waits for it any more.
        if (at < 0 || !self->_attachments[at].task)
            co_return;
        task = self->_attachments[at].task;
        if (task->state() != UploadState::uploading)
            break;
        co_await QCoro::sleepFor(uploadPollInterval);
    }
    const int at = self->_indexOfAttachment(key);
    if (task->state() == UploadState::done && task->result()) {
        self->_attachments[at].mediaId = task->result()->id;
        self->_attachments[at].item = task->result()->brief();
        self->_syncAttachments();
        emit self->attachmentsChanged();
        self->_changed();
    } else if (task->state() == UploadState::failed) {
        self->_syncAttachments();
        emit self->attachmentsChanged();
        emit self->checksChanged();
        notify(task->error().value_or(uploadFailedText()), true);
    }
}

void ComposerState::addFromLibrary(const QVariantList &items) {
    QList<MediaItem> list;
    for (const QVariant &value : items)
        if (std::optional<MediaItem> item = mediaItemOf(value))
            list.append(*item);
    addLibraryItems(list);
}

void ComposerState::addLibraryItems(const QList<MediaItem> &items) {
    if (!_client() || !_shown)
        return;
    for (const MediaItem &item : items) {
        bool present = false;
        for (const Attachment &a : _attachments)
            present = present || a.mediaId == item.id;
        if (!present)
            _appendReady(item.id, item.brief(), QStringLiteral("4:5"));
    }
    _syncAttachments();
    emit attachmentsChanged();
    _changed();
}

void ComposerState::retryUpload(int index) {
    if (!_shown || index < 0 || index >= _attachments.size())
        return;
    Attachment &a = _attachments[index];
    if (!a.task || !a.failed())
        return;
    _state->uploadsProvider()->retry(a.task);
    _syncAttachments();
    emit attachmentsChanged();
    emit checksChanged();
    async::spawn(_awaitUpload(a.key));
}

void ComposerState::removeAttachment(int index) {
    if (!_shown || index < 0 || index >= _attachments.size())
        return;
    const Attachment a = _attachments.takeAt(index);
    if (a.task && !a.ready())
        _state->uploadsProvider()->cancel(a.task);
    if (a.task)
        disconnect(a.task, nullptr, this, nullptr);
    _syncAttachments();
    emit attachmentsChanged();
    _changed();
}

QString ComposerState::nextCrop(const std::optional<QString> &crop) {
    const QString current = crop.value_or(QStringLiteral("4:5"));
    if (current == QLatin1String("1:1"))
        return QStringLiteral("4:5");
    if (current == QLatin1String("4:5"))
        return QStringLiteral("9:16");
    return QStringLiteral("1:1");
}

void ComposerState::cycleCrop(int index) {
    if (!_shown || index < 0 || index >= _attachments.size())
        return;
    _attachments[index].crop = nextCrop(_attachments[index].crop);
    _syncAttachments();
    emit attachmentsChanged();
    _changed();
}

void ComposerState::moveAttachment(int from, int to) {
    if (!_shown || from < 0 || from >= _attachments.size() || to < 0 || to >= _attachments.size() || from == to ||
        !_attachments[from].ready())
        return;
    _attachments.move(from, to);
    _syncAttachments();
    emit attachmentsChanged();
    _changed();
}

// ---- when ----

void ComposerState::chooseWhen(const QString &when) { chooseWhen(composer::whenFromName(when)); }

void ComposerState::chooseWhen(ComposerWhen when) {
    if (!_shown)
        return;
    _when = when;
    emit whenChanged();
    if (when == ComposerWhen::pick && !_pickedTime)
        chooseTime();
    _changed();
}

QDateTime ComposerState::pickedTime() const { return _pickedTime ? _pickedTime->toDateTime() : QDateTime(); }
QDateTime ComposerState::queueSlot() const { return _queueSlot ? _queueSlot->toDateTime() : QDateTime(); }

QString ComposerState::whenDescription() const {
    const QString z = zone();
    const auto at = [&](Instant t) {
        return format::formatWhen(t, z) + QStringLiteral(" (") + format::shortZone(z) + QStringLiteral(")");
    };
    switch (_when) {
    case ComposerWhen::queue:
        if (_queueSlot)
            return QStringLiteral("Next free slot: ") + at(*_queueSlot);
        if (!clientHasPostingTimes())
            return QStringLiteral("No posting times set for this client");
        return QStringLiteral("Finding the next free slot…");
    case ComposerWhen::pick:
        return _pickedTime ? at(*_pickedTime) : QStringLiteral("Choose a date and time");
    case ComposerWhen::now:
        return QStringLiteral("Publishes as soon as you tap Post Now");
    case ComposerWhen::draft:
        return QStringLiteral("Saved for later; it won't be published");
    }
    return QString();
}

void ComposerState::chooseTime() {
    if (!_client() || !_shown)
        return;
    const std::optional<Instant> initial = _pickedTime ? _pickedTime : _queueSlot;
    emit timeSheetRequested(initial ? initial->toDateTime() : QDateTime(), zone());
}

void ComposerState::setPickedTime(const QDateTime &time) {
    if (time.isValid())
        setPickedInstant(Instant::fromDateTime(time));
}

void ComposerState::setPickedInstant(Instant at) {
    if (!_shown)
        return;
    _pickedTime = at;
    emit whenChanged();
    _changed();
}

void ComposerState::_refreshQueueSlot() {
    if (const std::optional<Client> client = _client())
        async::spawn(_fetchQueueSlot(client->id));
}

QCoro::Task<> ComposerState::_fetchQueueSlot(QString clientId) {
    const std::optional<Client> client = _client();
    if (!client)
        co_return;
    QPointer<ComposerState> self(this);
    const OpeningRun run(this);
    Repository *repo = _state->repoProvider();
    const Client asked = *client;
    const std::optional<Instant> slot = co_await repo->nextFreeSlot(asked);
    if (!self)
        co_return;
    // An answer for a client the composer no longer shows is not its slot.
    if (!self->_shown || self->_clientId != clientId)
        co_return;
    self->_queueSlot = slot;
    emit self->queueSlotChanged();
    emit self->checksChanged();
}

// ---- drafts ----

QCoro::Task<> ComposerState::_restoreDraft() {
    QPointer<ComposerState> self(this);
    const OpeningRun run(this);
    Repository *repo = _state->repoProvider();
    const QString key = draftKey();
    const std::optional<json> stored = co_await repo->loadComposerDraft(key);
    if (!self)
        co_return;
    if (!self->_shown || !stored)
        co_return;
    const std::optional<ComposerDraft> draft = ComposerDraft::fromJson(*stored);
    if (!draft || !draft->worthOffering())
        co_return;
    self->_applyDraft(*draft);
    notify(restoredText(), false);
}

void ComposerState::_applyDraft(const ComposerDraft &d) {
    const std::optional<QString> before = _clientId;
    if (d.clientId)
        _clientId = d.clientId;
    _caption = d.caption;
    _selectedAccountIds = d.accounts;
    _defaultsPending = false;
    for (const auto &[id, text] : d.overrides)
        setValue(_overrides, id, text);
    _overridesExpanded = !_overrides.isEmpty();
    for (const auto &[id, format] : d.igFormats)
        setValue(_igFormats, id, format);
    _threadParts.clear();
    for (const QString &part : d.thread)
        _threadParts.append({_nextKey++, part});
    _attachments.clear();
    for (const composer::DraftMedia &m : d.media)
        _appendReady(m.mediaId, m.item, m.crop);
    _when = d.when;
    _pickedTime = d.picked;
    _restoredDraft = true;
    const bool clientMoved = _clientId != before;
    if (clientMoved)
        _queueSlot.reset();
    _syncAccountChips();
    _syncTargets();
    _syncThread();
    _syncAttachments();
    emit clientChanged();
    emit canChangeClientChanged();
    emit accountsChanged();
    emit selectionChanged();
    emit overridesExpandedChanged();
    emit captionChanged();
    emit threadChanged();
    emit attachmentsChanged();
    emit whenChanged();
    emit queueSlotChanged();
    emit previewChanged();
    emit checksChanged();
    emit restoredDraftChanged();
    // The slot fetched at opening was the first client's.
    if (clientMoved)
        _refreshQueueSlot();
}

void ComposerState::_saveDraftNow() {
    if (!_shown)
        return;
    async::spawn(_state->repoProvider()->saveComposerDraft(draftKey(), snapshot()));
}

void ComposerState::_changed() {
    if (!_shown)
        return;
    _previewStale = true;
    _draftTimer.start(draftDelay);
    _previewTimer.start(previewDelay);
    emit previewChanged();
    emit checksChanged();
}

// ---- preview ----

QString ComposerState::previewPlatform() const {
    const QStringList shown = platforms();
    if (shown.isEmpty() || shown.contains(_previewPlatform))
        return _previewPlatform;
    return shown.first();
}

void ComposerState::setPreviewPlatform(const QString &platform) {
    if (platform == _previewPlatform)
        return;
    _previewPlatform = platform;
    emit previewChanged();
}

QVariantMap ComposerState::previewAccount() const {
    const QString platform = previewPlatform();
    for (const ComposerTarget &t : _targets()) {
        if (t.account.platform != platform)
            continue;
        QVariantMap map = accountRow(t.account);
        map.insert(QStringLiteral("caption"), t.override ? *t.override : _caption);
        map.insert(QStringLiteral("igFormat"), t.igFormat.isEmpty() ? QStringLiteral("feed") : t.igFormat);
        return map;
    }
    return {};
}

QStringList ComposerState::previewThread() const { return composer::threadTexts(_threadTexts(), false); }

QCoro::Task<> ComposerState::fetchServerPreview() {
    if (!_shown || !_client() || _selectedAccountIds.isEmpty())
        co_return;
    QPointer<ComposerState> self(this);
    const json body = composer::previewBody(facts(), _readyMedia());
    ApiClient *api = _state->apiProvider();
    const QString path = previewPath();
    json answer;
    try {
        answer = co_await api->post(path, body);
    } catch (const ApiException &) {
        if (self && self->_shown) {
            self->_preview.reset();
            emit self->checksChanged();
        }
        co_return;
    }
    if (!self || !self->_shown)
        co_return;
    // A malformed answer throws here and leaves the held preview as it was.
    composer::PreviewResult result = composer::PreviewResult::fromJson(answer);
    self->_preview = std::move(result);
    self->_previewStale = false;
    emit self->checksChanged();
}

// ---- checks ----

QStringList ComposerState::localIssues() const { return composer::localIssues(facts()); }
QStringList ComposerState::serverIssues() const { return composer::serverIssues(facts()); }
QStringList ComposerState::issues() const {
    const ComposerFacts f = facts();
    return composer::localIssues(f) + composer::serverIssues(f);
}
QStringList ComposerState::warnings() const { return composer::warnings(facts()); }
QString ComposerState::confirmation() const { return composer::confirmation(facts()); }
double ComposerState::estimatedCost() const { return composer::estimatedCost(facts()); }
QString ComposerState::messageLine() const { return composer::messageLine(facts()); }
bool ComposerState::messageIsIssue() const { return !issues().isEmpty(); }
QString ComposerState::statusLine() const { return composer::statusLine(facts()); }

QVariantList ComposerState::counters() const {
    QVariantList out;
    for (const composer::Counter &c : composer::counters(facts())) {
        QVariantMap map;
        map.insert(QStringLiteral("platform"), c.platform);
        map.insert(QStringLiteral("label"), composer::platformLabel(c.platform));
        map.insert(QStringLiteral("count"), c.count);
        map.insert(QStringLiteral("limit"), c.limit);
        map.insert(QStringLiteral("text"), QStringLiteral("%1 / %2").arg(c.count).arg(c.limit));
        map.insert(QStringLiteral("level"), c.level);
        map.insert(QStringLiteral("accessibleLabel"), c.accessibleLabel);
        out.append(map);
    }
    return out;
}

QString ComposerState::primaryLabel() const {
    if (uploading())
        return QStringLiteral("Uploading…");
    switch (_when) {
    case ComposerWhen::queue:
        return QStringLiteral("Add to queue");
    case ComposerWhen::pick:
        return _editing ? QStringLiteral("Save") : QStringLiteral("Schedule");
    case ComposerWhen::now:
        return QStringLiteral("Post now");
    case ComposerWhen::draft:
        return QStringLiteral("Save draft");
    }
    return QString();
}

bool ComposerState::canSubmit() const { return hasClient() && !uploading(); }

// ---- submit and close ----

QString ComposerState::doneLabel() const {
    switch (_doneChoice) {
    case ComposerWhen::draft:
        return QStringLiteral("Saved");
    case ComposerWhen::now:
        return QStringLiteral("Publishing");
    case ComposerWhen::queue:
    case ComposerWhen::pick:
        return QStringLiteral("Scheduled");
    }
    return QString();
}

void ComposerState::_setBusy(bool busy) {
    if (busy == _busy)
        return;
    _busy = busy;
    emit busyChanged();
}

void ComposerState::submit(bool asDraft) { async::spawn(submitTask(asDraft)); }

QCoro::Task<> ComposerState::submitTask(bool asDraft) {
    const std::optional<Client> client = _client();
    // An upload still running does not hold the submit: the post goes with
    // the media that is ready (the primary button waits, the shortcut and
    // "Draft" do not).
    if (!client || _busy || !_shown)
        co_return;
    const ComposerWhen choice = asDraft ? ComposerWhen::draft : _when;
    if (!asDraft) {
        const QStringList found = issues();
        if (!found.isEmpty()) {
            notify(found.first(), true);
            co_return;
        }
    }
    _setBusy(true);
    // A save still waiting would write the submitted post back as unsent.
    _draftTimer.stop();

    SubmitPlan plan;
    plan.editing = _editing;
    plan.choice = choice;
    plan.caption = _caption;
    plan.client = *client;
    plan.media = _readyMedia();
    for (const ComposerTarget &t : _targets()) {
        PostTarget target;
        target.accountId = t.account.id;
        target.captionOverride = t.override;
        target.options = composer::optionsFor(t, _threadTexts());
        target.status = QString::fromLatin1("pending");
        plan.targets.append(target);
    }
    plan.pickedTime = _pickedTime;
    plan.queueSlot = _queueSlot;
    plan.draftKey = draftKey();

    QPointer<ComposerState> self(this);
    Repository *repo = _state->repoProvider();
    std::optional<QString> unsaved;
    try {
        co_await runSubmit(repo, plan);
    } catch (const DbException &e) {
        // The composer stays open with its text, so nothing is lost.
        unsaved = cache_failure::message(e);
    } catch (...) {
        if (self && self->_shown)
            self->_setBusy(false);
        throw;
    }
    if (unsaved) {
        if (self && self->_shown) {
            notify(*unsaved, true);
            self->_setBusy(false);
        }
        co_return;
    }
    if (!self || !self->_shown)
        co_return;
    self->_doneChoice = choice;
    self->_done = true;
    emit self->doneChanged();
    const std::chrono::milliseconds pause =
        DesktopAppearance::instance()->reducedMotion() ? reducedCloseDelay : closeDelay;
    co_await QCoro::sleepFor(pause);
    if (!self || !self->_shown)
        co_return;
    emit self->closeRequested();
    if (self && self->_shown)
        self->_setBusy(false);
}

void ComposerState::close() {
    if (!_shown)
        return;
    if (!_editing && (!_caption.isEmpty() || !_attachments.isEmpty())) {
        if (_draftTimer.isActive()) {
            _draftTimer.stop();
            _saveDraftNow();
        }
        notify(keptText(), false);
    }
    emit closeRequested();
}

bool ComposerState::handleKey(int key, int modifiers) {
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        submit();
        return true;
    }
    return false;
}
