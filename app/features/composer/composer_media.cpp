/*
 * Keeps the composer's attachments in strip order and brings uploads to the point where they can
 * join the post. Tiles come in as uploads from picked files, or already ready from the library or
 * a draft. _awaitUpload follows an upload by its tile's key and fills in the media id and item
 * once it is done, which is what makes a tile ready. _sync rebuilds the rows of the model from
 * _attachments, so it has to run after a change and before attachmentsChanged tells listeners to
 * look. postMedia and draftMedia hand out the ready tiles only.
 */
#include "features/composer/composer_media.h"
#include "state/json_variant.h"

#include "base/async.h"
#include "core/widgets/feedback.h"
#include "data/uploads.h"
#include "features/composer/composer_rows.h"
#include "features/composer/composer_state.h"
#include "platform/platform_messenger.h"
#include "state/list_models.h"
#include "state/providers.h"

#include <QFileInfo>

#include <QCoro/QCoroTimer>

// Texts and values the coroutines below use; kept out of their bodies.
namespace {

QString uploadFailedText() { return QStringLiteral("Upload failed."); }

// Any exception while reading becomes nullopt, so addFromLibrary can skip one unreadable item and
// keep the others.
std::optional<MediaItem> mediaItemOf(const QVariant &value) {
    try {
        return MediaItem::fromJson(state_detail::variantToJson(value));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Accepts a map with path, name and size, or a bare path. The file name of the path stands in for
// a missing name: "/tmp/a.jpg" gives "a.jpg".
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
    // Without a size from the picker the file on disk is asked; a path that does not exist leaves
    // the size as it was.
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

}  // namespace

// Being ready wins over the task's state, and a tile without a task, such as one from the library,
// has not failed.
bool ComposerMedia::Attachment::failed() const { return !ready() && task && task->state() == UploadState::failed; }

// The composer is the QObject parent and so owns this object, which in turn owns the rows. The
// role names must match the keys that _sync inserts.
ComposerMedia::ComposerMedia(AppState *state, ComposerState *composer)
    : QObject(composer), _state(state), _composer(composer) {
    _rows = new ComposerRows({"key", "mediaId", "taskId", "fileName", "kind", "storageKey", "thumbKey", "width",
                              "height", "crop", "ready", "state", "progress", "error", "item"},
                             this);
}

bool ComposerMedia::_shown() const { return _composer->shown(); }

QAbstractItemModel *ComposerMedia::attachments() const { return _rows; }

// The position is the index in the whole strip, not among the ready tiles. With tiles ready,
// uploading, ready the result holds positions 0 and 2.
QList<PostMedia> ComposerMedia::postMedia() const {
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

// Carries no position: the order of the list alone keeps the strip order.
QList<composer::DraftMedia> ComposerMedia::draftMedia() const {
    QList<composer::DraftMedia> out;
    for (const Attachment &a : _attachments) {
        if (!a.ready())
            continue;
        out.append({*a.mediaId, a.crop, *a.item});
    }
    return out;
}

QVariantList ComposerMedia::readyMedia() const {
    QVariantList out;
    for (const PostMedia &m : postMedia())
        out.append(state_detail::jsonToVariant(m.toJson()));
    return out;
}

// Counts a tile as uploading until it is ready or failed. This includes the short time between the
// task being done and _awaitUpload storing its result.
bool ComposerMedia::uploading() const {
    for (const Attachment &a : _attachments)
        if (!a.ready() && !(a.task && a.task->state() == UploadState::failed))
            return true;
    return false;
}

int ComposerMedia::failedCount() const {
    int failed = 0;
    for (const Attachment &a : _attachments)
        if (a.failed())
            ++failed;
    return failed;
}

// Changes only the list; the caller must run _sync and emit afterwards, which lets it add several
// tiles with one update.
void ComposerMedia::_appendReady(const QString &mediaId, const MediaBrief &item, const std::optional<QString> &crop) {
    Attachment a;
    a.key = _nextKey++;
    a.mediaId = mediaId;
    a.item = item;
    a.crop = crop;
    _attachments.append(a);
}

// Keys are handed out once and stay with their tile through moves and removals, whereas an index
// may not. -1 means the tile has left the strip.
int ComposerMedia::_indexOf(int key) const {
    for (int i = 0; i < _attachments.size(); ++i)
        if (_attachments[i].key == key)
            return i;
    return -1;
}

// The old keys go with the old tiles, so an _awaitUpload still running for one finds nothing at
// its next look and ends. The new tiles get fresh keys. This does not emit edited.
void ComposerMedia::replaceWithReady(const QList<composer::DraftMedia> &media) {
    _attachments.clear();
    for (const composer::DraftMedia &m : media)
        _appendReady(m.mediaId, m.item, m.crop);
    _sync();
    emit attachmentsChanged();
}

// Builds every row anew from _attachments, so no caller has to work out which roles changed.
void ComposerMedia::_sync() {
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
        // An unknown width or height becomes an invalid QVariant, so it cannot be mistaken for a
        // size of 0.
        row.insert(QStringLiteral("width"), a.item && a.item->width ? QVariant(*a.item->width) : QVariant());
        row.insert(QStringLiteral("height"), a.item && a.item->height ? QVariant(*a.item->height) : QVariant());
        row.insert(QStringLiteral("crop"), a.crop.value_or(QStringLiteral("4:5")));
        row.insert(QStringLiteral("ready"), a.ready());
        // The order matters: ready is tested first, then failed, and whatever is left shows as
        // uploading.
        row.insert(QStringLiteral("state"), a.ready()    ? QStringLiteral("ready")
                                            : a.failed() ? QStringLiteral("failed")
                                                         : QStringLiteral("uploading"));
        // A ready tile reports 1.0 without asking a task, since library and draft tiles have none.
        row.insert(QStringLiteral("progress"), a.ready() ? 1.0 : (a.task ? a.task->progress() : 0.0));
        row.insert(QStringLiteral("error"), a.task ? a.task->errorText() : QString());
        row.insert(QStringLiteral("item"), a.item ? state_detail::jsonToVariant(a.item->toJson()) : QVariant());
        rows.append(row);
    }
    _rows->apply(rows);
}

void ComposerMedia::pickFiles() { async::spawn(pickFilesTask()); }

QCoro::Task<> ComposerMedia::pickFilesTask() {
    PlatformMessenger *messenger = _state->messenger();
    if (!_composer->hasClient() || !messenger || !_shown())
        co_return;
    // The composer may be closed or destroyed while the picker is open. After the co_await, self
    // has to be tested before any member is used.
    QPointer<ComposerMedia> self(this);
    const QString channel = QString::fromLatin1(channels::filePicker);
    const QString method = QString::fromLatin1("pickFiles");
    const QVariant arguments = pickArguments();
    const QVariant picked = co_await messenger->invoke(channel, method, arguments);
    if (!self || !self->_shown())
        co_return;
    // An answer that is not a list, such as an invalid one, reads as an empty list, and addFiles
    // then adds nothing.
    QList<PickedFile> files;
    for (const QVariant &value : picked.toList())
        files.append(pickedFileOf(value));
    self->addFiles(files);
}

void ComposerMedia::addFiles(const QList<PickedFile> &files) {
    if (!_composer->hasClient() || !_shown())
        return;
    const QString clientId = _composer->clientId();
    UploadManager *uploads = _state->uploadsProvider();
    for (const PickedFile &file : files) {
        // A file for which start returns null gets no tile; the remaining files are still tried.
        UploadTask *task = uploads->start(clientId, file);
        if (!task)
            continue;
        Attachment a;
        a.key = _nextKey++;
        a.task = task;
        a.crop = QStringLiteral("4:5");
        _attachments.append(a);
        // Progress refreshes the rows only. Without attachmentsChanged, readyMedia is not rebuilt
        // at every step of an upload.
        connect(task, &UploadTask::progressChanged, this, &ComposerMedia::_sync);
        connect(task, &UploadTask::stateChanged, this, [this] {
            _sync();
            emit attachmentsChanged();
            emit uploadStateChanged();
        });
        _sync();
        emit attachmentsChanged();
        emit uploadStateChanged();
        // Comes after the append because _awaitUpload looks the tile up by key and ends when it is
        // not in the strip.
        async::spawn(_awaitUpload(a.key));
    }
}

// Polls the task until it stops uploading, then stores the result in the tile or reports the
// failure. It takes a key and not an index because tiles can be moved or removed while it sleeps.
QCoro::Task<> ComposerMedia::_awaitUpload(int key) {
    QPointer<ComposerMedia> self(this);
    QPointer<UploadTask> task;
    for (;;) {
        // Tested on every round, since this object may be gone or the composer hidden after each
        // sleep.
        if (!self || !self->_shown())
            co_return;
        const int at = self->_indexOf(key);
        // Removed from the strip: nobody waits for it any more.
        if (at < 0 || !self->_attachments[at].task)
            co_return;
        task = self->_attachments[at].task;
        // Leaves the loop without suspending again, so self, the task and the tile just found
        // still hold below.
        if (task->state() != UploadState::uploading)
            break;
        co_await QCoro::sleepFor(uploadPollInterval);
    }
    const int at = self->_indexOf(key);
    if (task->state() == UploadState::done && task->result()) {
        // ready() needs both the id and the item, so both are set before _sync writes the row.
        self->_attachments[at].mediaId = task->result()->id;
        self->_attachments[at].item = task->result()->brief();
        self->_sync();
        emit self->attachmentsChanged();
        // Emitted here and not when the upload starts, because only a ready tile is part of
        // postMedia.
        emit self->edited();
    } else if (task->state() == UploadState::failed) {
        self->_sync();
        emit self->attachmentsChanged();
        emit self->uploadStateChanged();
        // The fixed text is used when the task gives no error of its own.
        Feedback::instance()->showNotice(task->error().value_or(uploadFailedText()), true);
    }
}

void ComposerMedia::addFromLibrary(const QVariantList &items) {
    QList<MediaItem> list;
    for (const QVariant &value : items)
        if (std::optional<MediaItem> item = mediaItemOf(value))
            list.append(*item);
    addLibraryItems(list);
}

void ComposerMedia::addLibraryItems(const QList<MediaItem> &items) {
    if (!_composer->hasClient() || !_shown())
        return;
    for (const MediaItem &item : items) {
        bool present = false;
        // A tile still uploading has no media id and so never matches. Each new item is appended
        // before the next is checked, so a list naming one id twice adds a single tile.
        for (const Attachment &a : _attachments)
            present = present || a.mediaId == item.id;
        if (!present)
            _appendReady(item.id, item.brief(), QStringLiteral("4:5"));
    }
    _sync();
    emit attachmentsChanged();
    emit edited();
}

void ComposerMedia::retryUpload(int index) {
    if (!_shown() || index < 0 || index >= _attachments.size())
        return;
    Attachment &a = _attachments[index];
    // Only a failed upload can be retried, which keeps a second _awaitUpload from being started
    // for one that is running.
    if (!a.task || !a.failed())
        return;
    // Has to come before the new _awaitUpload, which would leave its loop at once if it still saw
    // the failed state.
    _state->uploadsProvider()->retry(a.task);
    _sync();
    emit attachmentsChanged();
    emit uploadStateChanged();
    async::spawn(_awaitUpload(a.key));
}

void ComposerMedia::removeAttachment(int index) {
    if (!_shown() || index < 0 || index >= _attachments.size())
        return;
    // The tile is taken out before the cancel, so if cancelling changes the task's state, the
    // connected _sync already runs on a strip without it. The copy keeps the task reachable.
    const Attachment a = _attachments.takeAt(index);
    if (a.task && !a.ready())
        _state->uploadsProvider()->cancel(a.task);
    // Otherwise later signals of the task would go on refreshing a strip it no longer belongs to.
    if (a.task)
        disconnect(a.task, nullptr, this, nullptr);
    _sync();
    emit attachmentsChanged();
    emit edited();
}

// No crop counts as 4:5 and so gives 9:16. 9:16 and any unknown text give 1:1, which brings a
// stray value back into the cycle.
QString ComposerMedia::nextCrop(const std::optional<QString> &crop) {
    const QString current = crop.value_or(QStringLiteral("4:5"));
    if (current == QLatin1String("1:1"))
        return QStringLiteral("4:5");
    if (current == QLatin1String("4:5"))
        return QStringLiteral("9:16");
    return QStringLiteral("1:1");
}

void ComposerMedia::cycleCrop(int index) {
    if (!_shown() || index < 0 || index >= _attachments.size())
        return;
    // Works on a tile that is still uploading too; _awaitUpload fills in only the id and item, so
    // the chosen crop stays.
    _attachments[index].crop = nextCrop(_attachments[index].crop);
    _sync();
    emit attachmentsChanged();
    emit edited();
}

// Only the moved tile has to be ready; the place it goes to may hold any tile. Moving 0 to 2 in A,
// B, C gives B, C, A, and postMedia numbers them by the new order.
void ComposerMedia::moveAttachment(int from, int to) {
    if (!_shown() || from < 0 || from >= _attachments.size() || to < 0 || to >= _attachments.size() || from == to ||
        !_attachments[from].ready())
        return;
    _attachments.move(from, to);
    _sync();
    emit attachmentsChanged();
    emit edited();
}
