/*
 * Answers platform channel calls from memory. The constructor registers a handler for each of five
 * channels; each handler first records the call in calls, then replies from fields that a test
 * sets beforehand, or fails with a PlatformException. Secure storage goes through the coroutine
 * _secureStorage, because its reads and writes can be delayed and its reads held until
 * releaseReads.
 */
#include "support/memory_messenger.h"

#include <QCoroSignal>
#include <QCoroTimer>

#include <chrono>

namespace fake {

namespace {

// Wraps a known value in a finished task, so plain lambdas can serve where a coroutine's return
// type is needed.
QCoro::Task<QVariant> ready(QVariant value) { co_return value; }

// Being noreturn, it may end a handler without a return after it. Called from a plain lambda it
// throws out of the call itself; inside _secureStorage the exception is kept in the task and
// appears when that is awaited.
[[noreturn]] void fail(const char *what) {
    throw PlatformException(QString::fromUtf8("failed"), QString::fromLatin1(what));
}

}  // namespace

MemoryMessenger::MemoryMessenger(QObject *parent) : QObject(parent) {
    auto record = [this](const char *channel, const QString &method, const QVariant &arguments) {
        calls.append({QString::fromLatin1(channel), method, arguments});
    };

    registerChannel(channels::secureStorage, [this, record](QString method, QVariant arguments) {
        // Recording comes before the move, which may leave both values empty.
        record(channels::secureStorage, method, arguments);
        return _secureStorage(std::move(method), std::move(arguments));
    });

    registerChannel(channels::localNotifications, [this, record](QString method, QVariant arguments) {
        record(channels::localNotifications, method, arguments);
        if (method == QLatin1String("initialize")) {
            ++initializeCount;
            return ready(true);
        }
        if (method == QLatin1String("requestPermissions")) {
            ++permissionRequests;
            return ready(permissionGranted);
        }
        if (method == QLatin1String("show")) {
            shownNotifications.append(arguments);
            return ready(QVariant());
        }
        fail("unknown notifications method");
    });

    registerChannel(channels::urlLauncher, [this, record](QString method, QVariant arguments) {
        record(channels::urlLauncher, method, arguments);
        if (method != QLatin1String("open"))
            fail("unknown launcher method");
        // A failed open shows up in calls but not in openedUrls.
        if (failOpen)
            fail("could not open the address");
        // Accepts either a map with a "url" entry or the address itself.
        const QVariant url = arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap().value("url") : arguments;
        openedUrls.append(url.toUrl().isValid() ? url.toUrl() : QUrl(url.toString()));
        return ready(true);
    });

    registerChannel(channels::filePicker, [this, record](QString method, QVariant arguments) {
        record(channels::filePicker, method, arguments);
        if (method == QLatin1String("pickFiles"))
            return ready(pickResult);
        if (method == QLatin1String("saveFile")) {
            savedFiles.append(arguments);
            return ready(saveResult);
        }
        fail("unknown file picker method");
    });

    registerChannel(channels::menu, [this, record](QString method, QVariant arguments) {
        record(channels::menu, method, arguments);
        if (method != QLatin1String("setMenu") && method != QLatin1String("resetMenu"))
            fail("unknown menu method");
        return ready(QVariant());
    });
}

// The parameters are taken by value so that they live in the coroutine and survive its
// suspensions.
QCoro::Task<QVariant> MemoryMessenger::_secureStorage(QString method, QVariant arguments) {
    const QVariantMap args = arguments.toMap();
    const QString key = args.value(QString::fromUtf8("key")).toString();
    if (method == QLatin1String("read")) {
        if (readDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(readDelayMs));
        // This and the checks below run after the delay, so a test can still change the flags or
        // the stored secrets while a read is waiting.
        if (holdReads)
            co_await qCoro(this, &MemoryMessenger::readsReleased);
        if (failReads)
            fail("keychain read failed");
        auto it = secrets.find(key);
        // A missing key gives an invalid QVariant, which differs from a stored empty string.
        co_return it == secrets.end() ? QVariant() : QVariant(it->second);
    }
    if (method == QLatin1String("write")) {
        if (writeDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(writeDelayMs));
        if (failWrites)
            fail("keychain write failed");
        secrets[key] = args.value(QString::fromUtf8("value")).toString();
        co_return QVariant();
    }
    if (method == QLatin1String("delete")) {
        if (failDeletes)
            fail("keychain delete failed");
        secrets.erase(key);
        co_return QVariant();
    }
    fail("unknown secure storage method");
}

void MemoryMessenger::releaseReads() {
    // Cleared before the signal, so a read started by code that the signal resumes is not held
    // again.
    holdReads = false;
    emit readsReleased();
}

// Gives an empty string for a missing key and for an empty secret alike; look in secrets to tell
// them apart.
QString MemoryMessenger::secret(const QString &key) const {
    auto it = secrets.find(key);
    return it == secrets.end() ? QString() : it->second;
}

QList<PlatformCall> MemoryMessenger::callsOn(const QString &channel) const {
    QList<PlatformCall> found;
    for (const auto &c : calls) {
        if (c.channel == channel)
            found << c;
    }
    return found;
}

}  // namespace fake
