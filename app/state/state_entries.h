#pragma once

#include "data/models.h"
#include "state/stream_state.h"

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Watch;

// One watched value of the application state, as a small key object QML
// binds to: a post by id, a client or an account by id, the selected client,
// the outbox count.
//
// A stream entry is loading until its first emission; a failed emission sets
// `error` and keeps the value it had. A derived entry is never loading.
// `exists` is false while there is no value or the value is none.
class RecordEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Entries are made by the application state")
    Q_PROPERTY(QString key READ key NOTIFY keyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY valueChanged)
    // A record as a map of its JSON (a count as a number); undefined when none.
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
public:
    ~RecordEntry() override;

    QString key() const { return _key; }
    bool loading() const { return _state.loading; }
    bool hasValue() const { return _state.hasValue; }
    QString error() const { return _state.error; }
    bool exists() const { return _exists; }
    QVariant value() const { return _value; }

    void keepWatch(std::unique_ptr<Watch> watch);
    void setFailed(const QString &error);

signals:
    void keyChanged();
    void stateChanged();
    void valueChanged();

protected:
    RecordEntry(QString key, bool derived, QObject *parent);
    void setKeyText(const QString &key);
    // Applies a new value; valueChanged only when it differs.
    void applyValue(bool exists, const QByteArray &fingerprint, const QVariant &value);

private:
    void _setState(bool loading, bool hasValue, const QString &error);

    QString _key;
    StreamState _state;
    bool _exists = false;
    QByteArray _fingerprint;
    QVariant _value;
    std::unique_ptr<Watch> _watch;
};

// An entry holding a T or none. `current()` is the value last given (kept
// through a later error), none before the first one or when absent.
template <class T>
class RecordOf : public RecordEntry {
public:
    using Describe = std::function<std::pair<QByteArray, QVariant>(const T &)>;

    RecordOf(QString key, bool derived, Describe describe, QObject *parent = nullptr)
        : RecordEntry(std::move(key), derived, parent), _describe(std::move(describe)) {}

    const std::optional<T> &current() const { return _current; }

    void set(std::optional<T> next) {
        _current = std::move(next);
        if (_current) {
            auto [fingerprint, variant] = _describe(*_current);
            applyValue(true, fingerprint, variant);
        } else {
            applyValue(false, QByteArray(), QVariant());
        }
    }

    void setKey(const QString &key) { setKeyText(key); }

private:
    Describe _describe;
    std::optional<T> _current;
};

using ClientEntry = RecordOf<Client>;
using AccountEntry = RecordOf<Account>;
using PostEntry = RecordOf<Post>;
using CountEntry = RecordOf<qint64>;

namespace state_detail {

ClientEntry *makeClientEntry(const QString &id, QObject *parent);
AccountEntry *makeAccountEntry(const QString &id, QObject *parent);
PostEntry *makePostEntry(const QString &id, QObject *parent);
CountEntry *makeCountEntry(QObject *parent);

}  // namespace state_detail
