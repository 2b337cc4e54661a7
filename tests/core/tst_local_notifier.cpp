/*
 * Checks the notifier and the sign-in window against in-memory hosts. A test builds a
 * ChannelMessenger, installs a fake on it and hands the messenger to the object under test, so a
 * call runs from that object through the channel into the fake's handler. The handler records the
 * call first and then answers or throws, as the fake's fields direct. The assertions compare these
 * records, so they cover what crossed the channel as well as what the caller got back.
 */
#include "base/local_notifier.h"
#include "base/sign_in_window.h"
#include "platform/platform_messenger.h"
#include "support/await.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QtTest>

namespace {

QCoro::Task<QVariant> answer(QVariant value) { co_return value; }

// Gives back a task that throws PlatformException when awaited, as a refusing host would.
QCoro::Task<QVariant> failWith(QString message) {
    throw PlatformException(QStringLiteral("failed"), message);
    // Never reached, but it makes this function a coroutine. Without it the exception would leave
    // at the call itself instead of being kept in the task for whoever awaits it.
    co_return QVariant();
}

// The host's local-notifications plug-in, in memory.
struct FakeNotifications {
    // Method and arguments in order of arrival, failed calls included.
    QList<QPair<QString, QVariantMap>> calls;
    bool failInitialize = false;
    bool failPermission = false;
    // Ids count up from 0, so -1 matches no notification and every show succeeds by default.
    int failShowId = -1;

    QStringList methods() const {
        QStringList names;
        for (const auto &call : calls)
            names << call.first;
        return names;
    }

    // The handler keeps a pointer to this fake, so the fake must stay where it is and alive for as
    // long as calls can arrive.
    void install(ChannelMessenger &messenger) {
        messenger.registerChannel(QString::fromLatin1(channels::localNotifications), [this](QString method,
                                                                                            QVariant arguments) {
            calls.append({method, arguments.toMap()});
            if (method == QLatin1String("initialize") && failInitialize)
                return failWith(QStringLiteral("No notification server"));
            if (method == QLatin1String("requestPermissions") && failPermission)
                return failWith(QStringLiteral("Refused"));
            if (method == QLatin1String("show") && arguments.toMap().value(QStringLiteral("id")).toInt() == failShowId)
                return failWith(QStringLiteral("Server went away"));
            return answer(QVariant());
        });
    }
};

// The host's URL launcher, in memory: answers per mode.
struct FakeLauncher {
    QStringList modes;
    QStringList urls;
    bool inAppAnswer = true;
    bool externalAnswer = true;
    // Takes precedence over both answers: the launch throws instead of returning true or false.
    bool fail = false;

    void install(ChannelMessenger &messenger) {
        messenger.registerChannel(QString::fromLatin1(channels::urlLauncher), [this](QString, QVariant arguments) {
            const QVariantMap map = arguments.toMap();
            modes << map.value(QStringLiteral("mode")).toString();
            urls << map.value(QStringLiteral("url")).toString();
            // Checked after recording, so a launch that throws still leaves its mode and address
            // behind.
            if (fail)
                return failWith(QStringLiteral("Opener failed"));
            // Any mode other than this one gets the external answer.
            const bool inApp = map.value(QStringLiteral("mode")) == QLatin1String("inAppBrowserView");
            return answer(inApp ? inAppAnswer : externalAnswer);
        });
    }
};

}  // namespace

class LocalNotifierTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and data row. The pattern matches any warning that isn't empty, so a
    // warning fails the test unless ignoreMessage announced it beforehand.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("."))); }

    void notificationsCountUpFromZero() {
        ChannelMessenger messenger;
        FakeNotifications host;
        host.install(messenger);
        LocalNotifier notifier;
        notifier.setMessenger(&messenger);

        fake::await(notifier.init());
        QVERIFY(notifier.ready());
        fake::await(notifier.show(QStringLiteral("Posted"), QStringLiteral("Spring menu is live")));
        fake::await(notifier.show(QStringLiteral("Failed"), QString()));
        fake::await(notifier.show(QStringLiteral("Third"), QStringLiteral("x")));

        QCOMPARE(host.methods(), (QStringList{"initialize", "show", "show", "show"}));
        // Entry 0 is "initialize", so the show with id n sits at n + 1: id 2 is calls[3].
        for (int id = 0; id < 3; ++id)
            QCOMPARE(host.calls[id + 1].second.value("id").toInt(), id);
        QCOMPARE(host.calls[1].second.value("title").toString(), QStringLiteral("Posted"));
        QCOMPARE(host.calls[1].second.value("body").toString(), QStringLiteral("Spring menu is live"));
        // A missing key also reads as an empty string, so this holds whether the payload is left
        // out or sent empty.
        QCOMPARE(host.calls[1].second.value("payload").toString(), QString());
        QCOMPARE(notifier.nextId(), 3);

        // A second run of the program starts again at 0.
        LocalNotifier nextRun;
        // The host is the same and its list keeps growing; only the notifier is new. An id of 0
        // therefore shows that the count lives in the notifier and isn't carried over.
        nextRun.setMessenger(&messenger);
        fake::await(nextRun.init());
        fake::await(nextRun.show(QStringLiteral("Again"), QString()));
        QCOMPARE(host.calls.last().second.value("id").toInt(), 0);
    }

    void silentUntilReady_data() {
        QTest::addColumn<bool>("initFirst");
        QTest::addColumn<bool>("hasMessenger");
        QTest::addColumn<QString>("printed");
        QTest::newRow("before init") << false << true << QString();
        QTest::newRow("failed init") << true << true
                                     << QStringLiteral("Notifications unavailable: No notification server");
        QTest::newRow("no channel") << true << false
                                    << QStringLiteral("Notifications unavailable: No platform channel");
    }

    // A notifier that never became ready drops requests without a word: nothing reaches the host
    // and nothing is thrown. The only warning is the one from the failed init.
    void silentUntilReady() {
        QFETCH(bool, initFirst);
        QFETCH(bool, hasMessenger);
        QFETCH(QString, printed);
        ChannelMessenger messenger;
        FakeNotifications host;
        host.failInitialize = true;
        host.install(messenger);
        LocalNotifier notifier;
        if (hasMessenger)
            notifier.setMessenger(&messenger);

        if (initFirst) {
            // Has to come before init(), as the warning would otherwise fail the test. It also
            // fails the test if the warning never comes.
            QTest::ignoreMessage(QtWarningMsg, printed.toUtf8().constData());
            fake::await(notifier.init());
        }
        fake::await(notifier.requestPermission());
        fake::await(notifier.show(QStringLiteral("Posted"), QString()));

        QVERIFY(!notifier.ready());
        // Only the row with both an init and a messenger reaches the host, and there only with
        // "initialize"; the permission request and the show add nothing.
        QCOMPARE(host.methods(), initFirst && hasMessenger ? QStringList{"initialize"} : QStringList{});
        // A dropped show uses up no id, unlike one that the host refuses.
        QCOMPARE(notifier.nextId(), 0);
    }

    void initTwiceAsksOnce() {
        ChannelMessenger messenger;
        FakeNotifications host;
        host.install(messenger);
        LocalNotifier notifier;
        notifier.setMessenger(&messenger);
        fake::await(notifier.init());
        fake::await(notifier.init());
        QCOMPARE(host.methods(), QStringList{"initialize"});
    }

    // The first show takes id 0 and the host throws. The notifier turns that into a warning, so
    // the await returns normally, and the second show goes out with id 1 rather than trying 0
    // again.
    void failedShowUsesUpItsId() {
        ChannelMessenger messenger;
        FakeNotifications host;
        host.failShowId = 0;
        host.install(messenger);
        LocalNotifier notifier;
        notifier.setMessenger(&messenger);
        fake::await(notifier.init());

        QTest::ignoreMessage(QtWarningMsg, "Notification failed: Server went away");
        fake::await(notifier.show(QStringLiteral("First"), QString()));
        fake::await(notifier.show(QStringLiteral("Second"), QString()));
        QCOMPARE(host.calls.last().second.value("id").toInt(), 1);
    }

    void permissionAsksForAlertsAndSounds_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("granted") << false;
        QTest::newRow("failure ignored") << true;
    }

    // In the failing row the refusal must stay silent: an exception would escape the await, and a
    // warning would trip the rule set in init(). The notifier stays ready either way.
    void permissionAsksForAlertsAndSounds() {
        QFETCH(bool, fails);
        ChannelMessenger messenger;
        FakeNotifications host;
        host.failPermission = fails;
        host.install(messenger);
        LocalNotifier notifier;
        notifier.setMessenger(&messenger);
        fake::await(notifier.init());
        fake::await(notifier.requestPermission());
        QCOMPARE(host.methods(), (QStringList{"initialize", "requestPermissions"}));
        const QVariantMap asked = host.calls.last().second;
        QCOMPARE(asked.value("alert").toBool(), true);
        QCOMPARE(asked.value("sound").toBool(), true);
        QVERIFY(notifier.ready());
    }

    void sharedInstance() { QCOMPARE(&LocalNotifier::instance(), &LocalNotifier::instance()); }

    // The modes column lists the launches expected, in order. In the rows for refused addresses
    // both host answers are true, so a false result can only come from the window's own check,
    // made before anything is launched.
    void openerOpensOnlyWebAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("inAppAnswer");
        QTest::addColumn<bool>("externalAnswer");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QStringList>("modes");
        const QStringList inApp{"inAppBrowserView"};
        const QStringList both{"inAppBrowserView", "externalApplication"};
        QTest::newRow("https in app") << "https://127.0.0.1:8443/handoff?code=AB12" << true << true << true << inApp;
        QTest::newRow("http in app") << "http://127.0.0.1:8080/connect" << true << true << true << inApp;
        // The scheme is matched without regard to case, yet the host must still get the address
        // exactly as given.
        QTest::newRow("scheme in capitals") << "HTTPS://127.0.0.1/x" << true << true << true << inApp;
        QTest::newRow("in-app refused, browser opens") << "https://127.0.0.1/x" << false << true << true << both;
        QTest::newRow("both refuse") << "https://127.0.0.1/x" << false << false << false << both;
        QTest::newRow("file") << "file:///etc/passwd" << true << true << false << QStringList{};
        QTest::newRow("javascript") << "javascript:alert(1)" << true << true << false << QStringList{};
        QTest::newRow("custom scheme") << "marrowby://settings" << true << true << false << QStringList{};
        QTest::newRow("no host") << "https://" << true << true << false << QStringList{};
        QTest::newRow("not an address") << "sign in here" << true << true << false << QStringList{};
    }

    void openerOpensOnlyWebAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, inAppAnswer);
        QFETCH(bool, externalAnswer);
        QFETCH(bool, opened);
        QFETCH(QStringList, modes);
        ChannelMessenger messenger;
        FakeLauncher host;
        host.inAppAnswer = inAppAnswer;
        host.externalAnswer = externalAnswer;
        host.install(messenger);

        SignInWindow window(&messenger);
        // A refused in-app launch is followed by an external one, and the result is that of the
        // last attempt: false then true gives true, with both modes recorded.
        QCOMPARE(fake::await(window.open(address)), opened);
        QCOMPARE(host.modes, modes);
        // Passes without checking anything when nothing was launched; the comparison of modes
        // above covers those rows.
        for (const auto &url : host.urls)
            QCOMPARE(url, address);
    }

    // Only an answer of false leads to the external browser. An exception from the in-app launch
    // goes straight to the caller, so a single mode is recorded.
    void openerFailureReachesCaller() {
        ChannelMessenger messenger;
        FakeLauncher host;
        host.fail = true;
        host.install(messenger);
        SignInWindow window(&messenger);
        QVERIFY_THROWS_EXCEPTION(PlatformException, fake::await(window.open(QStringLiteral("https://127.0.0.1/x"))));
        QCOMPARE(host.modes, QStringList{"inAppBrowserView"});
    }
};

QTEST_GUILESS_MAIN(LocalNotifierTest)
#include "tst_local_notifier.moc"
