/*
 * Drives a holder for an asynchronously loaded value, and a keyed family of such holders, through
 * loads whose end the test controls. A scripted loader records each call and leaves its coroutine
 * suspended until the test resolves or rejects it by index, so overlapping loads can finish in a
 * chosen order. A holder starts call 0 while it is being constructed, and reloads append calls 1,
 * 2 and so on. Settling a call resumes the coroutine on the spot, so the checks read state and
 * signal counts without running an event loop. The script must outlive the holders that use its
 * loader.
 */
#include "state/async_value.h"

#include "data/api/api_exception.h"
#include "support/fail_on_warnings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <coroutine>
#include <deque>
#include <stdexcept>

namespace {

// A loader whose calls stay open until the test settles them, in any order.
template <typename T>
class ScriptedLoader {
public:
    // Shared by the script's list and the suspended coroutine, so the record stays alive whichever
    // of them goes first.
    struct Call {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        // Null until a coroutine suspends on this call; finish() then has nothing to resume.
        std::coroutine_handle<> waiting;
    };

    struct Awaiter {
        std::shared_ptr<Call> call;
        bool await_ready() const noexcept { return call->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { call->waiting = h; }
        T await_resume() const {
            // The error wins over the value. The value is read unchecked, so one of the two must
            // be set before the coroutine resumes.
            if (call->error)
                std::rethrow_exception(call->error);
            return *call->value;
        }
    };

    std::function<QCoro::Task<T>()> loader() {
        return [this]() -> QCoro::Task<T> {
            auto call = std::make_shared<Call>();
            // Recorded before the coroutine suspends, so calls.size() counts the loads started and
            // an index is the order of starting. The captured `this` is read only up to here;
            // after the wait the body uses its own locals.
            calls.push_back(call);
            // A named awaiter: g++ 12 mishandles temporaries inside co_await.
            Awaiter awaiter{call};
            T value = co_await awaiter;
            co_return value;
        };
    }

    // `index` counts from 0 in the order the loads started; at() throws for a call that was never
    // made.
    void resolve(int index, T value) {
        calls.at(index)->value = std::move(value);
        finish(index);
    }
    template <typename E>
    void reject(int index, E error) {
        // Stores the exception under its static type E, so a handler for ApiException still sees
        // an ApiException.
        calls.at(index)->error = std::make_exception_ptr(std::move(error));
        finish(index);
    }

    std::vector<std::shared_ptr<Call>> calls;

private:
    void finish(int index) {
        // A copy of the pointer, not a reference into the vector: the resumed code may start
        // another load, whose push_back can move the elements.
        auto call = calls.at(index);
        call->done = true;
        // The handle is cleared before it is resumed, so settling the same call twice can't resume
        // a finished coroutine.
        if (auto h = std::exchange(call->waiting, {}))
            h.resume();
    }
};

// Status, code and message all differ, so a test can tell which of them ended up in which property
// of the holder.
ApiException serverError(const char *message = "The server is down.") {
    return ApiException(503, QStringLiteral("unavailable"), QString::fromUtf8(message));
}

// A key of two parts: {"c1", 7} and {"c1", 30} share a client but are unequal, so they need
// separate entries.
struct Query {
    QString clientId;
    int days = 0;
    friend bool operator==(const Query &, const Query &) = default;
};

}  // namespace

class TestAsyncValue : public QObject {
    Q_OBJECT
private slots:
    void init() { fake::failOnWarnings(); }
    void firstLoad() {
        ScriptedLoader<QString> script;
        AsyncOf<QString> holder(script.loader());
        QSignalSpy values(&holder, &AsyncValue::valueChanged);
        QSignalSpy loading(&holder, &AsyncValue::loadingChanged);
        // The load began inside the constructor, before the spies were attached. They see only its
        // end, which is why loadingChanged is counted once below and not twice.
        QCOMPARE(script.calls.size(), 1u);
        QVERIFY(holder.loading());
        QVERIFY(!holder.hasValue());
        QVERIFY(!holder.value().isValid());
        QCOMPARE(holder.data(), nullptr);

        script.resolve(0, QStringLiteral("first"));
        QVERIFY(!holder.loading());
        QVERIFY(holder.hasValue());
        QCOMPARE(holder.value(), QVariant(QStringLiteral("first")));
        QCOMPARE(*holder.data(), QStringLiteral("first"));
        QCOMPARE(holder.error(), QString());
        QCOMPARE(values.count(), 1);
        QCOMPARE(loading.count(), 1);
    }

    void firstLoadFails() {
        ScriptedLoader<QString> script;
        AsyncOf<QString> holder(script.loader());
        QSignalSpy errors(&holder, &AsyncValue::errorChanged);
        script.reject(0, serverError());
        QVERIFY(!holder.loading());
        QVERIFY(!holder.hasValue());
        QCOMPARE(holder.error(), QStringLiteral("The server is down."));
        QCOMPARE(holder.errorStatus(), 503);
        QCOMPARE(holder.errorCode(), QStringLiteral("unavailable"));
        // One signal for setting the error. The second, counted at the end, comes from clearing
        // it; the reload in between emits none.
        QCOMPARE(errors.count(), 1);

        // Trying again clears the error once data is there.
        holder.reload();
        // Starting a reload leaves the old error in place; it goes when the new value arrives.
        QCOMPARE(holder.error(), QStringLiteral("The server is down."));
        script.resolve(1, QStringLiteral("back"));
        QCOMPARE(holder.error(), QString());
        QCOMPARE(holder.errorStatus(), 0);
        QCOMPARE(*holder.data(), QStringLiteral("back"));
        QCOMPARE(errors.count(), 2);
    }

    void reloadKeepsData() {
        ScriptedLoader<QString> script;
        AsyncOf<QString> holder(script.loader());
        script.resolve(0, QStringLiteral("old"));

        holder.invalidate();
        // invalidate() starts the next load at once, without waiting for someone to read the
        // value.
        QCOMPARE(script.calls.size(), 2u);
        QVERIFY(holder.loading());
        QVERIFY(holder.hasValue());
        QCOMPARE(holder.value(), QVariant(QStringLiteral("old")));

        script.resolve(1, QStringLiteral("new"));
        QVERIFY(!holder.loading());
        QCOMPARE(holder.value(), QVariant(QStringLiteral("new")));
    }

    void failedReloadKeepsData() {
        ScriptedLoader<QString> script;
        AsyncOf<QString> holder(script.loader());
        script.resolve(0, QStringLiteral("old"));
        QSignalSpy values(&holder, &AsyncValue::valueChanged);

        holder.reload();
        script.reject(1, serverError("Can't reach the server right now."));
        QVERIFY(!holder.loading());
        QVERIFY(holder.hasValue());
        QCOMPARE(*holder.data(), QStringLiteral("old"));
        QCOMPARE(holder.value(), QVariant(QStringLiteral("old")));
        QCOMPARE(holder.error(), QStringLiteral("Can't reach the server right now."));
        // The value was neither replaced nor cleared, so bindings to it have no reason to run
        // again.
        QCOMPARE(values.count(), 0);
    }

    // The load started last decides; an older answer is dropped whenever it comes.
    void reloadWhileLoading_data() {
        QTest::addColumn<bool>("olderFirst");
        QTest::addColumn<bool>("olderFails");
        QTest::newRow("older answers first") << true << false;
        QTest::newRow("older answers last") << false << false;
        QTest::newRow("older fails first") << true << true;
        QTest::newRow("older fails last") << false << true;
    }
    void reloadWhileLoading() {
        QFETCH(bool, olderFirst);
        QFETCH(bool, olderFails);
        ScriptedLoader<QString> script;
        AsyncOf<QString> holder(script.loader());
        // Call 0 is still open, so this starts call 1 beside it instead of joining it. The spies
        // below are attached after both starts.
        holder.invalidate();
        QCOMPARE(script.calls.size(), 2u);
        QSignalSpy values(&holder, &AsyncValue::valueChanged);
        QSignalSpy errors(&holder, &AsyncValue::errorChanged);
        QSignalSpy settled(&holder, &AsyncValue::loadSettled);

        auto settleOlder = [&] {
            if (olderFails)
                script.reject(0, serverError());
            else
                script.resolve(0, QStringLiteral("stale"));
        };
        if (olderFirst) {
            settleOlder();
            // The end of the older load must not end the loading state, since the newer one is
            // still open.
            QVERIFY(holder.loading());
            QVERIFY(!holder.hasValue());
        }
        script.resolve(1, QStringLiteral("fresh"));
        if (!olderFirst)
            settleOlder();

        QVERIFY(!holder.loading());
        QCOMPARE(holder.value(), QVariant(QStringLiteral("fresh")));
        QCOMPARE(holder.error(), QString());
        QCOMPARE(values.count(), 1);
        QCOMPARE(errors.count(), 0);
        // Two loads ended but only the newer one reports it; the dropped one adds no value, error
        // or settled signal in any of the four rows.
        QCOMPARE(settled.count(), 1);
    }

    void otherFailuresAreUncaught() {
        ScriptedLoader<QString> script;
        AsyncOf<QString> holder(script.loader());
        script.resolve(0, QStringLiteral("kept"));
        holder.reload();
        // Has to be registered before reject(), which resumes the loader and so brings on the
        // warning before it returns. The test also fails if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, "Uncaught: a fault in the loader");
        script.reject(1, std::logic_error("a fault in the loader"));
        QVERIFY(!holder.loading());
        // Only the warning reports a std::logic_error; it does not become error text for the user,
        // and loading still ends.
        QCOMPARE(holder.error(), QString());
        QCOMPARE(*holder.data(), QStringLiteral("kept"));
    }

    // QML sees the state through the NOTIFY properties, JSON as maps and lists,
    // and never takes ownership of the holder.
    void qmlBindings() {
        ScriptedLoader<json> script;
        auto holder = std::make_shared<AsyncOf<json>>(script.loader());
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"QML(
import QtQml
QtObject {
    property QtObject holder
    property string shown: !holder ? "" : holder.hasValue
        ? holder.value.name + " " + holder.value.tags.length + (holder.loading ? " (reloading)" : "")
        : holder.loading ? "loading" : holder.error
})QML",
                          QUrl());
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        // The cast makes the variant carry a plain QObject pointer, which a QtObject property
        // accepts. The shared_ptr in the test stays the owner.
        view->setProperty("holder", QVariant::fromValue(static_cast<QObject *>(holder.get())));
        QCOMPARE(view->property("shown").toString(), QStringLiteral("loading"));

        script.resolve(0, json::parse(R"({"name": "Northwind", "tags": ["a", "b"], "count": 3})"));
        QCOMPARE(view->property("shown").toString(), QStringLiteral("Northwind 2"));
        const QVariantMap map = holder->value().toMap();
        QCOMPARE(map.value("count").toLongLong(), 3);

        holder->reload();
        QCOMPARE(view->property("shown").toString(), QStringLiteral("Northwind 2 (reloading)"));
        script.reject(1, serverError());
        // With a value present the binding takes its first branch, so the failed reload only
        // removes the "(reloading)" suffix.
        QCOMPARE(view->property("shown").toString(), QStringLiteral("Northwind 2"));

        view.reset();
        engine.collectGarbage();
        // The engine deletes objects it owns through deleteLater(), and no event loop runs here to
        // carry that out. Sending the events by hand would expose a holder that QML had taken
        // over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(holder->value().toMap().value("name").toString(), QStringLiteral("Northwind"));
    }

    void familyKeepsOneEntryPerKey() {
        QList<Query> asked;
        // This loader never suspends, so the value is there as soon as get() returns and data()
        // can be read without a wait.
        AsyncFamily<Query, QString> family([&asked](Query q) -> QCoro::Task<QString> {
            asked << q;
            co_return q.clientId + QString::number(q.days);
        });
        auto a = family.get({"c1", 7});
        auto same = family.get({"c1", 7});
        auto other = family.get({"c1", 30});
        QCOMPARE(a.get(), same.get());
        QVERIFY(a.get() != other.get());
        QCOMPARE(*a->data(), QStringLiteral("c17"));
        QCOMPARE(*other->data(), QStringLiteral("c130"));
        QCOMPARE(asked.size(), 2);

        // Kept for the process: no holder left, still the same entry and data.
        AsyncValue *address = a.get();
        a.reset();
        same.reset();
        // Neither `a` nor `same` holds the entry now, yet the same address comes back and no third
        // load is asked for.
        QCOMPARE(family.get({"c1", 7}).get(), address);
        QCOMPARE(asked.size(), 2);

        family.invalidate({"c1", 30});
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked.last().days, 30);
        family.invalidateAll();
        // Both entries load again, 3 + 2 = 5, including the one for 7 days that nobody holds.
        QCOMPARE(asked.size(), 5);
        QCOMPARE(family.size(), 2u);
    }

    void familyDropsUnusedEntries() {
        ScriptedLoader<QString> script;
        int made = 0;
        AsyncFamily<QString, QString> family(
            [&](QString) {
                ++made;
                // The function made by loader() is a temporary that is gone after this line, while
                // its coroutine may still be suspended. The coroutine body must therefore not
                // touch its capture after the wait.
                return script.loader()();
            },
            AsyncRetention::dropWhenUnused);

        auto first = family.get("t1");
        QCOMPARE(family.size(), 1u);
        // Dropped while its load is under way; the late answer goes nowhere.
        first.reset();
        QCOMPARE(family.size(), 0u);
        // Resumes a load whose holder no longer exists, so the continuation must not reach for it.
        script.resolve(0, QStringLiteral("late"));

        auto again = family.get("t1");
        QCOMPARE(made, 2);
        QVERIFY(again->loading());
        // Index 1, because the script still keeps the late call as number 0.
        script.resolve(1, QStringLiteral("fresh"));
        QCOMPARE(*again->data(), QStringLiteral("fresh"));
        // Invalidating a key nobody holds loads nothing.
        family.invalidate("t2");
        QCOMPARE(made, 2);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestAsyncValue)
#include "tst_async_value.moc"
