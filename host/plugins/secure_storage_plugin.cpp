/*
 * Serves reads, writes and deletions of text secrets, each as a one-shot keychain job. handle
 * checks the key before it looks at the method, then read, write or remove builds its job with
 * makeJob, waits for it in run, and turns the job's error code into a result or into the exception
 * from keychainError.
 */
#include "plugins/secure_storage_plugin.h"

#include "plugins/later_deleted.h"
#include "plugins/plugin_arguments.h"

#include <qt6keychain/keychain.h>
#include <QCoroSignal>

namespace {

template <typename Job>
LaterDeleted<Job> makeJob(const QString &service, const QString &key) {
    LaterDeleted<Job> job(new Job(service));
    // The callers read the error and the text after the wait, so the job must not delete itself
    // when it finishes.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for it; the wait is set up before the start so a
// job that finishes at once is not missed.
QCoro::Task<> run(QKeychain::Job *job) {
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

// Copies the message out of the job, so the exception stays usable after the job is gone.
PlatformException keychainError(const QKeychain::Job &job) {
    return PlatformException(QStringLiteral("keychain"), job.errorString());
}

}  // namespace

SecureStoragePlugin::SecureStoragePlugin(QObject *parent, QString service)
    : QObject(parent), _service(std::move(service)) {}

QCoro::Task<QVariant> SecureStoragePlugin::handle(QString method, QVariant arguments) {
    const QVariantMap map = plugin_arguments::map(arguments);
    // Every method needs a key, so an unknown method sent without one is answered with
    // "bad_arguments", not "unknown_method".
    const QString key = plugin_arguments::requiredText(map, QStringLiteral("key"));
    if (key.isEmpty())
        throw PlatformException(QStringLiteral("bad_arguments"), QStringLiteral("\"key\" must not be empty"));
    if (method == QLatin1String("read"))
        co_return co_await read(key);
    if (method == QLatin1String("write"))
        co_return co_await write(key, plugin_arguments::requiredText(map, QStringLiteral("value")));
    if (method == QLatin1String("delete"))
        co_return co_await remove(key);
    throw plugin_arguments::unknownMethod(channels::secureStorage, method);
}

QCoro::Task<QVariant> SecureStoragePlugin::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return QVariant();
    if (job->error() != QKeychain::NoError)
        throw keychainError(*job);
    co_return job->textData();
}

QCoro::Task<QVariant> SecureStoragePlugin::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw keychainError(*job);
    co_return QVariant();
}

QCoro::Task<QVariant> SecureStoragePlugin::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await run(job.get());
    // A missing entry counts as success, so deleting the same key twice does not fail.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw keychainError(*job);
    co_return QVariant();
}
