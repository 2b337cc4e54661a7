#pragma once

#include "base/json.h"
#include "state/json_variant.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A value loaded from the server, as the screens watch it: loading, data or
// error. A reload keeps the data it had, also when the reload fails (then
// `error` is set beside the old value). Only an ApiException becomes the
// error; any other failure is a fault and is printed as uncaught.
//
// Reloads do not queue: the load started last decides the state, and the
// result of an earlier one that is still under way is dropped.
//
// QML reads `value` (the data converted once per load); C++ reads the typed
// data through AsyncOf<T>::data().
class AsyncValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Asynchronous values are made by the application state")
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY valueChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    using Loader = std::function<QCoro::Task<std::any>()>;
    using ToVariant = std::function<QVariant(const std::any &)>;

    // Starts the first load at once.
    AsyncValue(Loader loader, ToVariant toVariant, QObject *parent = nullptr);

    bool loading() const { return _loading; }
    bool hasValue() const { return _data.has_value(); }
    QVariant value() const { return _value; }
    // The ApiException's message of the last load, "" when it succeeded.
    QString error() const { return _error; }
    // The status and code of that failure, for screens that tell them apart.
    int errorStatus() const { return _errorStatus; }
    QString errorCode() const { return _errorCode; }

    const std::any &anyData() const { return _data; }

public slots:
    // Loads again, keeping the current data until the new one is there.
    void reload();
    // The same as reload(); the name screens use after a change they made.
    void invalidate() { reload(); }

signals:
    void loadingChanged();
    void valueChanged();
    void errorChanged();
    // A load that still counts has finished, whatever its outcome.
    void loadSettled();

private:
    QCoro::Task<> _run(quint64 generation);
    void _setLoading(bool loading);

    Loader _loader;
    ToVariant _toVariant;
    quint64 _generation = 0;
    bool _loading = false;
    std::any _data;
    QVariant _value;
    QString _error;
    int _errorStatus = 0;
    QString _errorCode;
};

// A typed AsyncValue over a loader of T.
template <typename T>
class AsyncOf : public AsyncValue {
public:
    using TypedLoader = std::function<QCoro::Task<T>()>;
    using TypedToVariant = std::function<QVariant(const T &)>;

    explicit AsyncOf(TypedLoader loader, TypedToVariant toVariant = {}, QObject *parent = nullptr)
        : AsyncValue([typed = std::move(loader)]() { return _adapt(typed); },
                     [convert = std::move(toVariant)](const std::any &data) {
                         const T &value = std::any_cast<const T &>(data);
                         return convert ? convert(value) : defaultVariant(value);
                     },
                     parent) {}

    // The current data (kept while reloading and after a failed reload), or null.
    const T *data() const { return std::any_cast<T>(&anyData()); }

    static QVariant defaultVariant(const T &value) {
        if constexpr (std::is_same_v<T, json>)
            return state_detail::jsonToVariant(value, state_detail::WholeNull::null);
        else
            return QVariant::fromValue(value);
    }

private:
    // The loader is copied into this frame so that it outlives its own
    // coroutine even when the holder goes away during the load.
    static QCoro::Task<std::any> _adapt(TypedLoader loader) {
        T value = co_await loader();
        co_return std::any(std::move(value));
    }
};

// How long a family keeps its entries.
enum class AsyncRetention {
    keepForProcess,  // one entry per key until the process ends
    dropWhenUnused,  // an entry goes once no holder of it is left
};

// One AsyncOf<T> per key, keys compared with ==.
template <typename Key, typename T>
class AsyncFamily {
public:
    using Loader = std::function<QCoro::Task<T>(Key)>;
    using Entry = AsyncOf<T>;

    explicit AsyncFamily(Loader loader, AsyncRetention retention = AsyncRetention::keepForProcess,
                         typename Entry::TypedToVariant toVariant = {})
        : _loader(std::move(loader)), _retention(retention), _toVariant(std::move(toVariant)) {}

    AsyncFamily(const AsyncFamily &) = delete;
    AsyncFamily &operator=(const AsyncFamily &) = delete;

    // The key's entry, made (and its load started) on first use.
    std::shared_ptr<Entry> get(const Key &key) {
        _prune();
        for (Slot &slot : _slots)
            if (slot.key == key)
                if (std::shared_ptr<Entry> entry = slot.weak.lock())
                    return entry;
        auto entry = std::make_shared<Entry>([loader = _loader, key]() { return loader(key); }, _toVariant);
        Slot slot{key, {}, entry};
        if (_retention == AsyncRetention::keepForProcess)
            slot.strong = entry;
        _slots.push_back(std::move(slot));
        return entry;
    }

    // Reloads the key's entry when there is one; otherwise the next get loads anyway.
    void invalidate(const Key &key) {
        for (Slot &slot : _slots)
            if (slot.key == key)
                if (std::shared_ptr<Entry> entry = slot.weak.lock())
                    entry->invalidate();
    }

    void invalidateAll() {
        for (Slot &slot : _slots)
            if (std::shared_ptr<Entry> entry = slot.weak.lock())
                entry->invalidate();
    }

    // Entries alive now.
    std::size_t size() {
        _prune();
        return _slots.size();
    }

private:
    struct Slot {
        Key key;
        std::shared_ptr<Entry> strong;
        std::weak_ptr<Entry> weak;
    };

    void _prune() {
        std::erase_if(_slots, [](const Slot &slot) { return slot.weak.expired(); });
    }

    Loader _loader;
    AsyncRetention _retention;
    typename Entry::TypedToVariant _toVariant;
    std::vector<Slot> _slots;
};
