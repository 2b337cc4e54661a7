/*
 * Holds a record's value beside its stream state and signals each only when it changes. RecordOf
 * turns its value into a fingerprint and a QVariant with a describe function from the factories
 * here, and applyValue compares the fingerprints to decide on valueChanged.
 */
#include "state/state_entries.h"

#include "data/cache/app_db.h"
#include "state/list_models.h"

RecordEntry::RecordEntry(QString key, bool derived, QObject *parent)
    : QObject(parent), _key(std::move(key)), _state(StreamState::initial(derived)) {}

// Defined here because the header only declares Watch, and unique_ptr needs the whole type to
// delete it.
RecordEntry::~RecordEntry() = default;

void RecordEntry::keepWatch(std::unique_ptr<Watch> watch) { _watch = std::move(watch); }

void RecordEntry::_setState(bool loading, bool hasValue, const QString &error) {
    if (_state.update(loading, hasValue, error))
        emit stateChanged();
}

void RecordEntry::setFailed(const QString &error) { _setState(false, _state.hasValue, error); }

void RecordEntry::setKeyText(const QString &key) {
    if (key == _key)
        return;
    _key = key;
    emit keyChanged();
}

void RecordEntry::applyValue(bool exists, const QByteArray &fingerprint, const QVariant &value) {
    // A first value of none equals the starting fields, so only stateChanged tells that loading
    // ended.
    const bool changed = exists != _exists || fingerprint != _fingerprint;
    _exists = exists;
    _fingerprint = fingerprint;
    _value = value;
    // The value is stored before any signal, so a handler of stateChanged already reads the new
    // one.
    _setState(false, true, QString());
    if (changed)
        emit valueChanged();
}

namespace state_detail {

namespace {

template <class T>
std::pair<QByteArray, QVariant> describeRecord(const T &record) {
    const json j = record.toJson();
    return {QByteArray::fromStdString(j.dump()), jsonToVariant(j)};
}

}  // namespace

ClientEntry *makeClientEntry(const QString &id, QObject *parent) {
    // Clients and accounts are derived and start with hasValue set; posts and the count start as
    // loading.
    return new ClientEntry(id, true, &describeRecord<Client>, parent);
}

AccountEntry *makeAccountEntry(const QString &id, QObject *parent) {
    return new AccountEntry(id, true, &describeRecord<Account>, parent);
}

PostEntry *makePostEntry(const QString &id, QObject *parent) {
    return new PostEntry(id, false, &describeRecord<Post>, parent);
}

CountEntry *makeCountEntry(QObject *parent) {
    return new CountEntry(
        QString(), false,
        [](const qint64 &n) {
            return std::pair{QByteArray::number(n), QVariant::fromValue(n)};
        },
        parent);
}

}  // namespace state_detail
