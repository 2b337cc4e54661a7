#pragma once

// Runs a coroutine to completion in a nested event loop, for tests. Unlike
// QCoro::waitFor it passes the task's exception on, and it gives up after a
// time limit instead of hanging the suite.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace fake {

class AwaitTimeout : public std::runtime_error {
public:
    AwaitTimeout() : std::runtime_error("the awaited task did not finish in time") {}
};

namespace detail {

template <typename T>
struct AwaitState {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;
    QEventLoop *loop = nullptr;
};

template <typename T>
QCoro::Task<> runToEnd(std::shared_ptr<AwaitState<T>> state, QCoro::Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->value.emplace();
        } else {
            state->value.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

}  // namespace detail

template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto state = std::make_shared<detail::AwaitState<T>>();
    detail::runToEnd<T>(state, std::move(task));
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw AwaitTimeout();
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

}  // namespace fake
