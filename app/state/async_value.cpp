#include "state/async_value.h"

#include "base/async.h"
#include "data/api/api_exception.h"

#include <QPointer>
#include <QQmlEngine>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

namespace {

// Drops the last reference to a value on a pool thread. Outside the
// coroutine: g++ 12 mishandles lambda init-captures in coroutine bodies.
void freeOnPool(std::shared_ptr<const void> value) {
    QThreadPool::globalInstance()->start([value = std::move(value)] {});
}

}  // namespace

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
        // The answer replaced, and its QML form, may be large: they are freed
        // on a pool thread (both hold plain values only).
        auto replaced = std::make_shared<std::pair<std::any, QVariant>>(std::exchange(_data, std::move(result)),
                                                                        std::exchange(_value, QVariant()));
        freeOnPool(std::move(replaced));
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
