/*
 * Sends picked files to the server with one coroutine per task and repeated tries. start() checks
 * the type, lists a task and spawns _run(), which sends the file and then finishes, waits and
 * loops, or marks the task failed. cancel() and retry() steer a running loop only through
 * _cancelled, which it reads before each try, while _looping tells retry() whether such a loop
 * exists. Task and manager can both be destroyed during a suspension, so _run() looks at its
 * guarded pointers again before it goes on.
 */
#include "data/uploads.h"

#include "base/async.h"
#include "data/api/api_client.h"

#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// Other refusals, such as 400 or 413, end the run at once.
bool worthRetrying(int status) { return status == 0 || status == 429 || status >= 500; }

}  // namespace

QString toString(UploadState state) {
    switch (state) {
    case UploadState::uploading:
        return QStringLiteral("UploadState.uploading");
    case UploadState::done:
        return QStringLiteral("UploadState.done");
    case UploadState::failed:
        return QStringLiteral("UploadState.failed");
    }
    // Reached only for a value outside the enum.
    return {};
}

// ---- UploadTask ----

UploadTask::UploadTask(QString id, QString clientId, PickedFile file, QString mime, QObject *parent)
    : QObject(parent), _id(std::move(id)), _clientId(std::move(clientId)), _file(std::move(file)),
      _mime(std::move(mime)) {}

// Cuts the 12 characters of the prefix, so "UploadState.done" becomes "done".
QString UploadTask::stateName() const { return toString(_state).mid(int(qstrlen("UploadState."))); }

// An unchanged value sends no signal, so the reset to 0 before a new task's first try is silent.
void UploadTask::_setProgress(double progress) {
    if (progress == _progress)
        return;
    _progress = progress;
    emit progressChanged(progress);
}

// Signals even when the state stays the same, as on a second try. Callers set _result or _error
// beforehand, because stateChanged announces those too.
void UploadTask::_setState(UploadState state) {
    _state = state;
    emit stateChanged();
}

// ---- UploadManager ----

UploadManager::UploadManager(ApiClient *api, QObject *parent)
    : QObject(parent), _api(api), _wait([](std::chrono::milliseconds delay) { return QCoro::sleepFor(delay); }) {}

void UploadManager::setWait(Wait wait) { _wait = std::move(wait); }

std::chrono::milliseconds UploadManager::retryWait(int attempts) { return std::chrono::seconds(attempts * 2); }

UploadTask *UploadManager::start(const QString &clientId, const PickedFile &file) {
    const std::optional<QString> mime = uploads::mimeFor(file.name);
    if (!mime)
        return nullptr;
    auto *task = new UploadTask(QStringLiteral("u%1").arg(_counter++), clientId, file, *mime, this);
    _tasks.append(task);
    emit changed();
    async::spawn(_run(task));
    return task;
}

void UploadManager::cancel(UploadTask *task) {
    if (!task)
        return;
    task->_cancelled = true;
    _tasks.removeAll(task);
    emit changed();
}

void UploadManager::retry(UploadTask *task) {
    if (!task)
        return;
    // A loop still sending or waiting finds the flag cleared at its next check and goes on, its
    // count of tries unchanged.
    task->_cancelled = false;
    if (task->_looping)
        return;
    task->_attempts = 0;
    async::spawn(_run(task));
}

QCoro::Task<> UploadManager::_run(UploadTask *taskPointer) {
    QPointer<UploadTask> task(taskPointer);
    QPointer<UploadManager> self(this);
    task->_looping = true;
    while (task && self && !task->_cancelled) {
        ++task->_attempts;
        task->_setProgress(0);
        task->_setState(UploadState::uploading);
        emit changed();

        const PickedFile &file = task->_file;
        qint64 length = 0;
        // A picker size of 0 counts as unknown: the size on disk is used then, or 0 when the path
        // does not exist.
        if (file.size && *file.size >= 1)
            length = *file.size;
        else if (QFileInfo info(file.path); info.exists())
            length = info.size();

        std::optional<MediaItem> item;
        std::optional<ApiException> rejected;
        bool broken = false;
        // Named locals, not temporaries, across the suspension.
        std::function<void(double)> onProgress = [task](double progress) {
            if (task)
                task->_setProgress(progress);
        };
        auto stream = std::make_unique<QFile>(file.path);
        QCoro::Task<MediaItem> sending =
            _api->upload(std::move(stream), task->_clientId, file.name, length, task->_mime, std::move(onProgress));
        try {
            item = co_await std::move(sending);
        } catch (const ApiException &e) {
            rejected = e;
        } catch (const std::exception &) {
            // Such as a 201 whose body is not a media item: no try will do better.
            broken = true;
        }
        // Either object may have gone while the file was being sent, so this comes before any
        // member is touched.
        if (!task || !self)
            co_return;

        if (item) {
            task->_result = std::move(item);
            // Set directly, not through _setProgress(), so that listeners get a final 1 even if
            // the last callback already reported it.
            task->_progress = 1;
            emit task->progressChanged(1);
            task->_setState(UploadState::done);
            task->_looping = false;
            emit changed();
            co_return;
        }
        if (rejected) {
            task->_error = rejected->message();
            // The fourth failure finds _attempts at 4, which is not below maxAttempts, so it falls
            // through to failed.
            if (worthRetrying(rejected->status()) && task->_attempts < maxAttempts) {
                const int attempts = task->_attempts;
                emit task->stateChanged();  // the error text is shown while waiting
                // The state stays uploading during the wait. The loop condition then notices a
                // cancel or a destroyed object before anything is sent again.
                co_await _wait(retryWait(attempts));
                continue;
            }
        }
        // An unreadable answer has no message of its own, and one left by an earlier try would
        // mislead.
        if (broken)
            task->_error.reset();
        task->_setState(UploadState::failed);
        task->_looping = false;
        emit changed();
        co_return;
    }
    // A cancelled loop ends here with its state unchanged; clearing the flag lets a later retry()
    // start a new run.
    if (task)
        task->_looping = false;
}

namespace uploads {

std::optional<QString> mimeFor(const QString &name) {
    // Only the last dot counts, in any letter case: "clip.final.MOV" gives "mov". Without a dot,
    // lastIndexOf() is -1 and the whole name is compared.
    const QString extension = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (extension == QLatin1String("mp4"))
        return QStringLiteral("video/mp4");
    if (extension == QLatin1String("mov"))
        return QStringLiteral("video/quicktime");
    return std::nullopt;
}

}  // namespace uploads
