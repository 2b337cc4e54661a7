#pragma once

// Helpers for coroutine tasks that nobody awaits, and for operations that
// must run once at a time with every caller sharing the one result.

#include <QCoroTask>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace async {

// The text printed for an uncaught error: "Uncaught: " and the error.
void reportUncaught(std::exception_ptr error);

// Replaces how reportUncaught prints (start-up adds the stack); an empty
// function restores the plain line.
void setUncaughtReporter(std::function<void(std::exception_ptr)> reporter);

namespace detail {

template <typename T>
QCoro::Task<> guarded(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

}  // namespace detail

// Starts a task without awaiting it. Its failure is printed, never lost and
// never thrown at the caller. The task runs on to its end by itself.
template <typename T>
void spawn(QCoro::Task<T> task) {
    detail::guarded<T>(std::move(task));
}

// Runs a coroutine-making function as a fire-and-forget task. Use this form
// for lambdas: the lambda is kept alive until its coroutine has finished.
// clang-format 14 cannot lay out a requires clause.
// clang-format off
template <typename F>
    requires std::is_invocable_v<std::decay_t<F> &>
void spawn(F &&makeTask) {
    // clang-format on
    using Fn = std::decay_t<F>;
    auto keep = std::make_shared<Fn>(std::forward<F>(makeTask));
    [](std::shared_ptr<Fn> fn) -> QCoro::Task<> {
        try {
            co_await (*fn)();
        } catch (...) {
            reportUncaught(std::current_exception());
        }
    }(std::move(keep));
}

// One operation at a time: while a run is pending, every caller of run()
// awaits that same run and gets its result (or its exception). A new run can
// only start after the previous one has finished.
template <typename T>
class SingleFlight {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct Flight {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Slot {
        std::shared_ptr<Flight> current;
    };

    struct Awaiter {
        std::shared_ptr<Flight> flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> h) { flight->waiters.push_back(h); }
        T await_resume() const {
            if (flight->error)
                std::rethrow_exception(flight->error);
            if constexpr (!std::is_void_v<T>)
                return *flight->value;
        }
    };

    static QCoro::Task<> drive(std::shared_ptr<Slot> slot, std::shared_ptr<Flight> flight, QCoro::Task<T> task) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                flight->value.emplace();
            } else {
                flight->value.emplace(co_await task);
            }
        } catch (...) {
            flight->error = std::current_exception();
        }
        flight->done = true;
        if (slot->current == flight)
            slot->current.reset();
        auto waiters = std::move(flight->waiters);
        for (auto h : waiters)
            h.resume();
    }

    static QCoro::Task<T> wait(std::shared_ptr<Flight> flight) {
        // A named awaiter: g++ 12 destroys a braced temporary inside co_await
        // twice, which released the flight while drive() still used it.
        Awaiter awaiter{flight};
        if constexpr (std::is_void_v<T>)
            co_await awaiter;
        else
            co_return co_await awaiter;
    }

public:
    SingleFlight() : _slot(std::make_shared<Slot>()) {}
    SingleFlight(const SingleFlight &) = delete;
    SingleFlight &operator=(const SingleFlight &) = delete;

    bool isRunning() const { return bool(_slot->current); }

    // Joins the pending run, or starts one with start(). start() should call a
    // named coroutine (a member or free function): a coroutine lambda's
    // captures would die with the lambda when run() returns.
    template <typename Start>
    QCoro::Task<T> run(Start &&start) {
        std::shared_ptr<Flight> flight = _slot->current;
        if (!flight) {
            flight = std::make_shared<Flight>();
            _slot->current = flight;
            drive(_slot, flight, std::forward<Start>(start)());
        }
        return wait(std::move(flight));
    }

private:
    std::shared_ptr<Slot> _slot;
};

}  // namespace async
