#pragma once

#include "data/models.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ApiClient;

// A file chosen in the file picker.
struct PickedFile {
    QString name;
    std::optional<qint64> size;  // when the picker knows it
    QString path;                // read as a stream while it is sent
};

enum class UploadState { uploading, done, failed };

// "UploadState.uploading", "UploadState.done", "UploadState.failed".
QString toString(UploadState state);

// One media upload. Owned by its UploadManager; a cancelled task leaves the
// manager's list but stays valid for whoever holds it.
class UploadTask : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString clientId READ clientId CONSTANT)
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(QString mime READ mime CONSTANT)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // "uploading", "done" or "failed".
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    // The message of the last failure, "" when there is none.
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
public:
    const QString &id() const { return _id; }
    const QString &clientId() const { return _clientId; }
    const PickedFile &file() const { return _file; }
    const QString &fileName() const { return _file.name; }
    const QString &mime() const { return _mime; }
    // The share of the file's bytes handed to the connection, 0 to 1.
    double progress() const { return _progress; }
    UploadState state() const { return _state; }
    QString stateName() const;
    const std::optional<MediaItem> &result() const { return _result; }
    const std::optional<QString> &error() const { return _error; }
    QString errorText() const { return _error.value_or(QString()); }
    // Tries in the current run.
    int attempts() const { return _attempts; }
    bool cancelled() const { return _cancelled; }

signals:
    void progressChanged(double progress);
    // The state, the error or the result changed.
    void stateChanged();

private:
    friend class UploadManager;
    UploadTask(QString id, QString clientId, PickedFile file, QString mime, QObject *parent);
    void _setProgress(double progress);
    void _setState(UploadState state);

    QString _id;
    QString _clientId;
    PickedFile _file;
    QString _mime;
    double _progress = 0;
    UploadState _state = UploadState::uploading;
    std::optional<MediaItem> _result;
    std::optional<QString> _error;
    int _attempts = 0;
    bool _cancelled = false;
    bool _looping = false;  // a run of tries is under way (sending or waiting)
};

// The uploads of this run of the app. Each starts at once, reports its byte
// progress, and is tried up to four times while the server cannot be reached
// or is busy (status 0, 429, 5xx), waiting 2, 4 and 6 seconds in between.
class UploadManager : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    static constexpr int maxAttempts = 4;
    // Waits for the given time; tests replace it so that nothing waits.
    using Wait = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    explicit UploadManager(ApiClient *api, QObject *parent = nullptr);

    // The new task, already uploading; nullptr for a file type the server
    // does not take (nothing is added then).
    UploadTask *start(const QString &clientId, const PickedFile &file);
    // Drops the task from the list; an attempt under way runs to its end
    // unseen, and no further attempt starts.
    void cancel(UploadTask *task);
    // A fresh series of tries. For a task whose tries are still under way it
    // only undoes a cancel: one file never has two series at once.
    void retry(UploadTask *task);

    // In start order, cancelled tasks left out.
    const QList<UploadTask *> &tasks() const { return _tasks; }

    void setWait(Wait wait);
    // The wait after the given failed try: 2, 4, 6 seconds.
    static std::chrono::milliseconds retryWait(int attempts);

signals:
    // A task was added, began a try, finished, failed for good or was cancelled.
    void changed();

private:
    QCoro::Task<> _run(UploadTask *task);

    ApiClient *_api;
    QList<UploadTask *> _tasks;
    int _counter = 0;
    Wait _wait;
};

namespace uploads {
// The media type sent for a file name, by its extension; none when the
// server does not take that kind of file.
std::optional<QString> mimeFor(const QString &name);
}  // namespace uploads
