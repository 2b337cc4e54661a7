#pragma once

// Runs a task to its end in a nested event loop and hands back its result or
// rethrows its failure (QCoro::waitFor loses a failure and waits forever).

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace task_wait {

namespace detail {
template <typename T>
struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, Outcome<T> *outcome, QEventLoop *loop) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}
}  // namespace detail

template <typename T>
T wait(QCoro::Task<T> task) {
    QEventLoop loop;
    detail::Outcome<T> outcome;
    auto settling = detail::settle(std::move(task), &outcome, &loop);
    if (!outcome.done)
        loop.exec();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

}  // namespace task_wait
