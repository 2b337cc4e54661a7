#include "state/async_value.h"

#include "base/async.h"
#include "data/api/api_exception.h"

#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

AsyncValue::AsyncValue(Loader loader, ToVariant toVariant, QObject *parent)
    : QObject(parent), _loader(std::move(loader)), _toVariant(std::move(toVariant)) {
    // Held by shared pointers on the C++ side; QML must never delete one.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    reload();
}

void AsyncValue::reload() {
    const quint64 generation = ++_generation;
    _setLoading(true);
    _run(generation);
}

QCoro::Task<> AsyncValue::_run(quint64 generation) {
    QPointer<AsyncValue> self(this);
    const Loader loader = _loader;
    std::any result;
    std::exception_ptr fault;
    std::optional<ApiException> failure;
    try {
        result = co_await loader();
    } catch (const ApiException &e) {
        failure = e;
    } catch (...) {
        fault = std::current_exception();
    }
    // A fault in a loader is printed, never shown to the user.
    if (fault)
        async::reportUncaught(fault);
    // Gone, or a newer load has started: this result no longer counts.
    if (!self || generation != _generation)
        co_return;

    if (failure) {
        const bool changed = _error != failure->message();
        _error = failure->message();
        _errorStatus = failure->status();
        _errorCode = failure->code();
        if (changed)
            emit errorChanged();
    } else if (!fault) {
        _data = std::move(result);
        _value = _toVariant(_data);
        const bool hadError = !_error.isEmpty();
        _error.clear();
        _errorStatus = 0;
        _errorCode.clear();
        emit valueChanged();
        if (hadError)
            emit errorChanged();
    }
    _setLoading(false);
    emit loadSettled();
}

void AsyncValue::_setLoading(bool loading) {
    if (_loading == loading)
        return;
    _loading = loading;
    emit loadingChanged();
}

QVariant AsyncValue::jsonToVariant(const json &value) {
    switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
        return QVariant::fromValue(nullptr);
    case json::value_t::boolean:
        return value.get<bool>();
    case json::value_t::number_integer:
        return QVariant::fromValue(value.get<qint64>());
    case json::value_t::number_unsigned:
        return QVariant::fromValue(value.get<quint64>());
    case json::value_t::number_float:
        return value.get<double>();
    case json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const json &item : value)
            list.append(jsonToVariant(item));
        return list;
    }
    case json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
        return map;
    }
    case json::value_t::binary:
        break;
    }
    return {};
}
