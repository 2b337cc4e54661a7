#pragma once

#include "core/widgets/feedback.h"
#include "data/api/api_exception.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>
#include <utility>

// A screen's server call. A refusal (ApiException) is shown as an error
// notice, unless `context` (the screen's state) has gone meanwhile, and gives
// no value; any other failure passes on. Name the call's task first: g++ 12
// mishandles a temporary passed straight into a coroutine.
//
//     QCoro::Task<json> call = api->post(path, body);
//     const std::optional<json> answer = co_await callAndNotify(this, std::move(call));
//     if (!answer)
//         co_return;
template <typename T>
QCoro::Task<std::optional<T>> callAndNotify(QObject *context, QCoro::Task<T> call) {
    QPointer<QObject> screen(context);
    try {
        T value = co_await std::move(call);
        co_return std::optional<T>(std::move(value));
    } catch (const ApiException &e) {
        if (screen)
            Feedback::instance()->showNotice(e.message(), true);
    }
    co_return std::nullopt;
}

// The same for a call without an answer: true when it went through.
QCoro::Task<bool> callAndNotify(QObject *context, QCoro::Task<> call);
