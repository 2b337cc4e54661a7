#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariant>

// Channel channels::secureStorage, over the system's secret store
// (QtKeychain: the Secret Service here, the Keychain on macOS). Values never
// fall back to a plain file.
//   "read"   {"key"}          -> text, or null when no entry exists
//   "write"  {"key", "value"} -> null
//   "delete" {"key"}          -> null (also when no entry existed)
class SecureStoragePlugin : public QObject {
    Q_OBJECT
public:
    explicit SecureStoragePlugin(QObject *parent = nullptr, QString service = QStringLiteral("Marrowby"));

    QCoro::Task<QVariant> handle(QString method, QVariant arguments);

private:
    QCoro::Task<QVariant> read(QString key);
    QCoro::Task<QVariant> write(QString key, QString value);
    QCoro::Task<QVariant> remove(QString key);

    QString _service;
};
