#pragma once

// A ChannelMessenger with in-memory plug-ins for tests: secure storage (a
// map that can fail or hold its reads), a URL launcher, local notifications,
// a file picker and the menu bar, each recording the calls it gets.

#include "platform/platform_messenger.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <map>

namespace fake {

struct PlatformCall {
    QString channel;
    QString method;
    QVariant arguments;
};

class MemoryMessenger : public QObject, public ChannelMessenger {
    Q_OBJECT
public:
    explicit MemoryMessenger(QObject *parent = nullptr);

    // Secure storage ("read" {key} -> text or null, "write" {key, value},
    // "delete" {key}).
    std::map<QString, QString> secrets;
    bool failReads = false;
    bool failWrites = false;
    bool failDeletes = false;
    int readDelayMs = 0;     // each read answers after this long
    int writeDelayMs = 0;    // each write answers after this long (a keychain prompt)
    bool holdReads = false;  // reads wait for releaseReads()
    void releaseReads();
    bool hasSecret(const QString &key) const { return secrets.count(key) > 0; }
    QString secret(const QString &key) const;

    // URL launcher ("open" {url}).
    QList<QUrl> openedUrls;
    bool failOpen = false;

    // Local notifications ("initialize", "requestPermissions", "show").
    bool permissionGranted = true;
    QList<QVariant> shownNotifications;
    int initializeCount = 0;
    int permissionRequests = 0;

    // File picker ("pickFiles" -> the scripted list, "saveFile" -> the scripted path).
    QVariant pickResult;  // a list of file maps, or null for a cancelled pick
    QVariant saveResult;  // the chosen path, or null for a cancelled save
    QList<QVariant> savedFiles;

    // The menu bar ("setMenu" {menus}, "resetMenu") takes every menu; read them with callsOn.

    // Every call on every channel, in order.
    QList<PlatformCall> calls;
    QList<PlatformCall> callsOn(const QString &channel) const;

signals:
    void readsReleased();

private:
    QCoro::Task<QVariant> _secureStorage(QString method, QVariant arguments);
};

}  // namespace fake
