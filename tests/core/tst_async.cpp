/*
 * Exercises async::spawn and async::SingleFlight with real timers of a few milliseconds. A failure
 * in a spawned task has to end up as a warning, and callers that overlap have to share one run,
 * whether it ends in a value or an exception.
 */
#include "base/async.h"

#include "support/await.h"

#include <QCoroTimer>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

class TestAsync : public QObject {
    Q_OBJECT
private slots:
    void spawnedFailuresArePrinted() {
        // Has to be registered before the task fails; the test also fails if this warning never
        // arrives.
        QTest::ignoreMessage(QtWarningMsg, "Uncaught: boom");
        bool reached = false;
        async::spawn([&reached, text = std::string("boom")]() -> QCoro::Task<> {
            co_await QCoro::sleepFor(5ms);
            reached = true;
            // The lambda's captures must still be alive after the suspension.
            throw std::runtime_error(text);
        });
        QVERIFY(QTest::qWaitFor([&] { return reached; }, 2000));
        // The flag is set before the throw, so this leaves time for the failure to be reported.
        QTest::qWait(10);
    }

    void singleFlightSharesOneRun() {
        async::SingleFlight<int> flight;
        int runs = 0;
        auto start = [&runs]() -> QCoro::Task<int> {
            const int mine = ++runs;
            co_await QCoro::sleepFor(10ms);
            co_return mine * 10;
        };
        // All three calls come before the first run's 10 ms are over. They share run number 1 and
        // get 1 * 10; a second run would have given 20.
        auto a = flight.run(start);
        auto b = flight.run(start);
        auto c = flight.run(start);
        QVERIFY(flight.isRunning());
        QCOMPARE(fake::await(std::move(a)), 10);
        QCOMPARE(fake::await(std::move(b)), 10);
        QCOMPARE(fake::await(std::move(c)), 10);
        QCOMPARE(runs, 1);
        QVERIFY(!flight.isRunning());
        // Once finished, the next caller starts a new run.
        QCOMPARE(fake::await(flight.run(start)), 20);

        async::SingleFlight<void> failing;
        auto fail = []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(5ms);
            throw std::runtime_error("down");
        };
        auto x = failing.run(fail);
        auto y = failing.run(fail);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, fake::await(std::move(x)));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, fake::await(std::move(y)));
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
