/*
 * Checks when the presence tracker sends a heartbeat and whether it says active, idle or
 * background. Fixture supplies the callbacks and a clock that moves only through advance(), so a
 * test simulates a pause by moving the clock and then calls tick() itself instead of waiting for
 * the timer. One test replaces Fixture with the real client and a fake server. Input goes to
 * objects the tracker isn't told about, which shows that it watches the whole application. The
 * tracker calls back into the fixture, so the fixture is declared first and destroyed last.
 */
#include "base/presence_tracker.h"

#include "data/api/api_client.h"
#include "data/api/token_store.h"
#include "support/await.h"
#include "support/fail_on_warnings.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// In microseconds, the unit that plusMicros takes.
constexpr std::int64_t minute = 60'000'000;

// Stands in for the server and the rest of the application: records every
// heartbeat and fails the next `failures` of them.
struct Fixture {
    Instant now = Instant::fromUtc(2025, 3, 1, 9, 0);
    bool signedIn = true;
    int failures = 0;
    int syncs = 0;
    QStringList states;
    QStringList paths;
    QList<json> bodies;

    // The callbacks hold a pointer to this fixture and read its fields when called, so a test can
    // change signedIn, failures or now after the tracker is built. The fixture mustn't be moved or
    // copied in the meantime.
    PresenceDeps deps() {
        PresenceDeps d;
        // Never suspends, so a beat is recorded and settled by the time tick() returns, and the
        // tests can compare states without running the event loop.
        d.post = [this](QString path, json body) -> QCoro::Task<void> {
            paths << path;
            bodies << body;
            states << QString::fromStdString(body.value("state", std::string()));
            // Comes after the recording, so refused beats show up in states too. With failures = 2
            // the next two beats throw and the third is accepted.
            if (failures > 0) {
                --failures;
                throw std::runtime_error("offline");
            }
            co_return;
        };
        d.isSignedIn = [this] { return signedIn; };
        d.syncAll = [this] { ++syncs; };
        d.now = [this] { return now; };
        return d;
    }
    void advance(std::int64_t us) { now = now.plusMicros(us); }
};

// Records the events that reach it, to show the tracker lets them through.
class Receiver : public QObject {
public:
    QList<QEvent::Type> seen;
    // Notes the type before normal handling. An event swallowed by a filter would never get here.
    bool event(QEvent *e) override {
        seen << e->type();
        return QObject::event(e);
    }
};

enum class Input { press, release, hover, move, drag, wheel, key };

std::unique_ptr<QEvent> makeEvent(Input input) {
    const QPointF at(10, 10);
    switch (input) {
    case Input::press:
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                                             Qt::NoModifier);
    case Input::release:
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton,
                                             Qt::NoModifier);
    case Input::hover:
        // The old position differs from the new one, so this is a real movement.
        return std::make_unique<QHoverEvent>(QEvent::HoverMove, at, at, QPointF(9, 9));
    case Input::move:
        return std::make_unique<QMouseEvent>(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    case Input::drag:
        // The same event type as a plain move; only the held left button makes it a drag, and the
        // tracker has to tell the two apart by that.
        return std::make_unique<QMouseEvent>(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    case Input::wheel:
        return std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                             Qt::NoScrollPhase, false);
    case Input::key:
        return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    }
    return nullptr;
}

// QTest types whole strings into widgets only; a window gets one key at a time.
void typeText(QWindow *window, const char *text) {
    for (const char *c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

}  // namespace

// QTest needs these to carry both types in data columns. The macro must stand at global scope,
// hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(Qt::ApplicationState)

class TestPresenceTracker : public QObject {
    Q_OBJECT
private slots:
    void init() { fake::failOnWarnings(); }
    void heartbeatWire() {
        Fixture f;
        PresenceTracker tracker(f.deps());
        // 45 seconds. The timer runs from construction, but no beat goes out until the first frame
        // or a later trigger.
        QCOMPARE(tracker.heartbeatTimer().interval(), 45000);
        QVERIFY(tracker.heartbeatTimer().isActive());
        QVERIFY(f.states.isEmpty());

        tracker.firstFrame();
        QCOMPARE(f.paths, QStringList{"/api/presence/heartbeat"});
        // value(0) yields a default when nothing was sent, so the comparison fails cleanly instead
        // of reading past the end.
        QCOMPARE(f.bodies.value(0).dump(), std::string(R"({"state":"active"})"));
        QCOMPARE(tracker.lastSent(), std::optional<QString>("active"));
    }

    // Wired to the real client the way the application state wires it: the
    // server sees POST /api/presence/heartbeat with {"state": ...}, and a
    // refused "background" beat is sent again until one is accepted.
    void overTheWire() {
        fake::FakeServer server;
        QVERIFY(server.listen());
        fake::MemoryMessenger messenger;
        TokenStore tokens(&messenger);
        // The access token expires an hour from now, so it stays current throughout the test.
        fake::await(
            tokens.save(json{{"access_token", "a1"},
                             {"access_expires_at",
                              Instant::now().plusSeconds(3600).toDateTime().toString(Qt::ISODateWithMs).toStdString()},
                             {"refresh_token", "r1"},
                             {"session_id", "s1"}}));
        ApiClient api(server.url(), &tokens);
        server.on("POST", "/api/presence/heartbeat", fake::Response::ofJson(200, json{{"ok", true}}));

        int calls = 0;
        int refused = 0;
        PresenceDeps deps;
        // The captures live in the lambda object, not in the coroutine. This one suspends while
        // the request runs, so that object, the client and the counters must all outlive the
        // request.
        deps.post = [&api, &calls, &refused](QString path, json body) -> QCoro::Task<void> {
            ++calls;
            QCoro::Task<json> request = api.post(std::move(path), std::optional<json>(std::move(body)));
            try {
                co_await request;
            } catch (const ApiException &) {
                // Counted for the test and then thrown on. If it were swallowed here, the tracker
                // would take the refused beat as accepted and never repeat it.
                ++refused;
                throw;
            }
        };
        deps.isSignedIn = [] { return true; };
        deps.syncAll = [] {};
        PresenceTracker tracker(deps);

        tracker.firstFrame();
        QVERIFY(server.waitForRequests(1));
        const fake::Request first = server.requests().at(0);
        QCOMPARE(first.method, QByteArray("POST"));
        QCOMPARE(first.path, QStringLiteral("/api/presence/heartbeat"));
        QCOMPARE(first.header("content-type"), QByteArray("application/json"));
        QCOMPARE(first.jsonBody().dump(), std::string(R"({"state":"active"})"));
        // The server sees the request before the client sees the answer, so this has to wait.
        QTRY_COMPARE(tracker.lastSent(), std::optional<QString>("active"));

        // Queued before the state changes, because going inactive sends a beat at once. It answers
        // that one request; the next gets the standing 200 again.
        server.enqueue("POST", "/api/presence/heartbeat", fake::Response::error(503, "unavailable", "Down."));
        tracker.setApplicationState(Qt::ApplicationInactive);
        // The refusal leaves the last accepted state as it was.
        QTRY_COMPARE(refused, 1);
        QCOMPARE(tracker.lastSent(), std::optional<QString>("active"));

        tracker.tick();
        QVERIFY(server.waitForRequests(3));
        QTRY_COMPARE(tracker.lastSent(), std::optional<QString>("background"));
        QCOMPARE(server.requests().at(2).jsonBody().dump(), std::string(R"({"state":"background"})"));

        // Accepted: the background beats stop.
        tracker.tick();
        tracker.tick();
        // Needs no wait, as the count goes up as soon as a beat is posted. The three are the
        // active beat, the refused background one and its repeat.
        QCOMPARE(calls, 3);
    }

    void timerBeats() {
        Fixture f;
        const int saved = PresenceTracker::heartbeatPeriodMs;
        // A static value shared by all trackers and read during construction. It's put back right
        // afterwards so that other tests keep the normal period, while this tracker's timer goes
        // on at 5 ms.
        PresenceTracker::heartbeatPeriodMs = 5;
        PresenceTracker tracker(f.deps());
        PresenceTracker::heartbeatPeriodMs = saved;
        QTRY_VERIFY(f.states.size() >= 2);
        // The fixture's clock stands still, so no beat can turn idle however long the wait takes.
        QCOMPARE(f.states.count("active"), f.states.size());
    }

    // The limit is exclusive: a pause of 300,000,000 microseconds is still active, and one more
    // makes it idle.
    void idleThreshold_data() {
        QTest::addColumn<qint64>("pause");
        QTest::addColumn<QString>("state");
        QTest::newRow("no pause") << qint64(0) << "active";
        QTest::newRow("a microsecond short of 5 minutes") << qint64(5 * minute - 1) << "active";
        QTest::newRow("exactly 5 minutes") << qint64(5 * minute) << "active";
        QTest::newRow("5 minutes and a microsecond") << qint64(5 * minute + 1) << "idle";
        QTest::newRow("an hour") << qint64(60 * minute) << "idle";
    }
    // No input ever arrives, so the pause is measured from the tracker's construction.
    void idleThreshold() {
        QFETCH(qint64, pause);
        QFETCH(QString, state);
        Fixture f;
        PresenceTracker tracker(f.deps());
        f.advance(pause);
        tracker.tick();
        QCOMPARE(f.states, QStringList{state});
    }

    // Input sends a beat at once only if it ends an idle spell; otherwise the timer's next beat is
    // enough. Release and drag don't count as input, so after six minutes the next beat still says
    // idle.
    void inputAfterPause_data() {
        QTest::addColumn<Input>("input");
        QTest::addColumn<qint64>("pause");
        QTest::addColumn<bool>("sentAtOnce");
        QTest::addColumn<QString>("nextBeat");
        const qint64 six = 6 * minute;
        QTest::newRow("press after 6 minutes") << Input::press << six << true << "active";
        QTest::newRow("hover after 6 minutes") << Input::hover << six << true << "active";
        QTest::newRow("mouse move after 6 minutes") << Input::move << six << true << "active";
        QTest::newRow("wheel after 6 minutes") << Input::wheel << six << true << "active";
        QTest::newRow("key after 6 minutes") << Input::key << six << true << "active";
        QTest::newRow("release is no input") << Input::release << six << false << "idle";
        QTest::newRow("drag is no input") << Input::drag << six << false << "idle";
        QTest::newRow("press after 4 minutes waits for the timer")
            << Input::press << qint64(4 * minute) << false << "active";
        QTest::newRow("press after exactly 5 minutes") << Input::press << qint64(5 * minute) << false << "active";
    }
    void inputAfterPause() {
        QFETCH(Input, input);
        QFETCH(qint64, pause);
        QFETCH(bool, sentAtOnce);
        QFETCH(QString, nextBeat);
        Fixture f;
        PresenceTracker tracker(f.deps());
        Receiver receiver;
        f.advance(pause);

        const std::unique_ptr<QEvent> event = makeEvent(input);
        // Delivered synchronously, so both the receiver's list and any immediate beat can be
        // checked on the next lines.
        QCoreApplication::sendEvent(&receiver, event.get());
        QCOMPARE(receiver.seen, QList<QEvent::Type>{event->type()});
        QCOMPARE(f.states, sentAtOnce ? QStringList{"active"} : QStringList{});

        // Leaves only the following tick in the list. The clock hasn't moved since the event, so
        // that beat shows whether the event counted as input.
        f.states.clear();
        tracker.tick();
        QCOMPARE(f.states, QStringList{nextBeat});
    }

    void backgroundAndBack_data() {
        QTest::addColumn<Qt::ApplicationState>("away");
        QTest::newRow("another application in front") << Qt::ApplicationInactive;
        QTest::newRow("hidden") << Qt::ApplicationHidden;
        QTest::newRow("suspended") << Qt::ApplicationSuspended;
    }
    void backgroundAndBack() {
        QFETCH(Qt::ApplicationState, away);
        Fixture f;
        PresenceTracker tracker(f.deps());

        tracker.setApplicationState(away);
        QVERIFY(!tracker.isForeground());
        QCOMPARE(f.states, QStringList{"background"});
        // Once a background beat is accepted, ticks send nothing more until the application is
        // back in front.
        tracker.tick();
        tracker.tick();
        tracker.setApplicationState(Qt::ApplicationHidden);  // still away
        QCOMPARE(f.states, QStringList{"background"});
        QCOMPARE(f.syncs, 0);

        // Ten minutes away is no idle time: coming back counts as input.
        f.advance(10 * minute);
        tracker.setApplicationState(Qt::ApplicationActive);
        QCOMPARE(f.states, (QStringList{"background", "active"}));
        QCOMPARE(f.syncs, 1);
        // Already in front, so this is no return: no second sync and no extra beat.
        tracker.setApplicationState(Qt::ApplicationActive);
        QCOMPARE(f.syncs, 1);

        // In front, every beat is sent.
        tracker.tick();
        tracker.tick();
        QCOMPARE(f.states, (QStringList{"background", "active", "active", "active"}));
    }

    // A state counts as sent only once accepted. With two failures the state change and the first
    // tick are refused and the second tick gets through; the last two ticks then stay silent,
    // leaving three background beats.
    void failedBeatsAreRepeated() {
        Fixture f;
        PresenceTracker tracker(f.deps());
        f.failures = 2;
        tracker.setApplicationState(Qt::ApplicationInactive);
        QCOMPARE(tracker.lastSent(), std::nullopt);
        tracker.tick();
        QCOMPARE(tracker.lastSent(), std::nullopt);
        tracker.tick();  // accepted
        QCOMPARE(tracker.lastSent(), std::optional<QString>("background"));
        tracker.tick();
        tracker.tick();
        QCOMPARE(f.states, (QStringList{"background", "background", "background"}));

        // A failure in front changes nothing either: the next beat is sent.
        tracker.setApplicationState(Qt::ApplicationActive);
        // Set after the return to the front, so that beat is accepted as the fourth and only the
        // tick, the fifth, fails.
        f.failures = 1;
        tracker.tick();
        QCOMPARE(tracker.lastSent(), std::optional<QString>("active"));
        QCOMPARE(f.states.size(), 5);
    }

    void silentWhileSignedOut() {
        Fixture f;
        f.signedIn = false;
        PresenceTracker tracker(f.deps());
        Receiver receiver;
        tracker.firstFrame();
        tracker.tick();
        f.advance(6 * minute);
        const std::unique_ptr<QEvent> press = makeEvent(Input::press);
        QCoreApplication::sendEvent(&receiver, press.get());
        tracker.setApplicationState(Qt::ApplicationInactive);
        tracker.tick();
        tracker.setApplicationState(Qt::ApplicationActive);
        QVERIFY(f.paths.isEmpty());
        // The sync on return still starts; the sync decides what to do signed out.
        QCOMPARE(f.syncs, 1);

        // Sign-in is asked at every beat.
        f.signedIn = true;
        // The clock is six minutes past construction, yet this says active: the input and the
        // return to the front were noted even while signed out.
        tracker.tick();
        QCOMPARE(f.states, QStringList{"active"});
    }

    // The last one, as it shows a window whose focus changes reach the
    // application state.
    void keysStillReachTextFields() {
        QTemporaryDir dir;
        QFile qml(dir.filePath("Fields.qml"));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write(R"(
import QtQuick
import QtQuick.Controls
Column {
    width: 300; height: 120
    TextField { objectName: "field"; width: 300; height: 40; focus: true }
    TextInput { objectName: "input"; width: 300; height: 40 }
})");
        qml.close();

        Fixture f;
        // Held by pointer so that it can outlive the view and still be destroyed before the last
        // events run.
        auto tracker = std::make_unique<PresenceTracker>(f.deps());
        {
            QQuickView view;
            view.setSource(QUrl::fromLocalFile(qml.fileName()));
            QCOMPARE(view.status(), QQuickView::Ready);
            view.show();
            view.requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(&view));
            auto *field = view.rootObject()->findChild<QQuickItem *>("field");
            auto *input = view.rootObject()->findChild<QQuickItem *>("input");
            QVERIFY(field && input);
            field->forceActiveFocus();
            // Drops any beats caused by showing and activating the window.
            f.states.clear();

            f.advance(6 * minute);
            typeText(&view, "Hello, world");
            QCOMPARE(field->property("text").toString(), QStringLiteral("Hello, world"));
            // Only the first key ends the idle spell. The clock doesn't move while typing, so the
            // other eleven send nothing.
            QCOMPARE(f.states, QStringList{"active"});

            // A click still focuses the plain text input below.
            QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 60));
            // The column has no spacing and the field is 40 high, so the input spans 40 to 80 and
            // the click at y = 60 lands on it.
            QTRY_VERIFY(input->hasActiveFocus());
            typeText(&view, "abc");
            QTest::keyClick(&view, Qt::Key_Backspace);
            QCOMPARE(input->property("text").toString(), QStringLiteral("ab"));
            QCOMPARE(field->property("text").toString(), QStringLiteral("Hello, world"));
        }
        tracker.reset();
        // Runs what is still queued after both the window and the tracker are gone.
        QCoreApplication::processEvents();
    }
};

// Windows and application states need a GUI application, so the guiless variant won't do here.
QTEST_MAIN(TestPresenceTracker)
#include "tst_presence_tracker.moc"
