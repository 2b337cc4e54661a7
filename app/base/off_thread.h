#pragma once

// Work too heavy for the event loop (decoding a large answer, say) run on a
// pool thread, with its result handed back on the thread that awaits it.

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace async {

// Awaiting it runs `work` on the global thread pool and resumes the awaiting
// coroutine on its own thread's event loop with the value (or the exception)
// of the work. What the work captures is released on the pool thread, so a
// large input is freed there too. Name the object before awaiting it (g++ 12
// mishandles some awaited temporaries).
template <typename T>
class OffThread {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
    };

public:
    explicit OffThread(std::function<T()> work) : _work(std::move(work)), _state(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        // Lives on the awaiting thread, so the resumption is queued there.
        auto *home = new QObject();
        auto state = _state;
        auto work = std::make_shared<std::function<T()>>(std::move(_work));
        QThreadPool::globalInstance()->start([state, work, home, handle] {
            try {
                state->value.emplace((*work)());
            } catch (...) {
                state->error = std::current_exception();
            }
            // The input goes with the work, here rather than on the awaiting thread.
            *work = nullptr;
            QMetaObject::invokeMethod(
                home,
                [home, handle] {
                    home->deleteLater();
                    handle.resume();
                },
                Qt::QueuedConnection);
        });
    }

    T await_resume() {
        if (_state->error)
            std::rethrow_exception(_state->error);
        return std::move(*_state->value);
    }

private:
    std::function<T()> _work;
    std::shared_ptr<State> _state;
};

}  // namespace async
