// Large answers are decoded and read into records beside the event loop, so
// that the window keeps drawing while tens of megabytes arrive.

#include "support/api_fixture.h"
#include "support/repository_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>

using fake::Response;

namespace {

// Counts the turns of the event loop (a 0 ms timer) and the longest time
// between two of them.
class LoopTurns {
public:
    LoopTurns() {
        _timer.setInterval(0);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 gap = _clock.restart();
            _longest = std::max(_longest, gap);
            ++_turns;
            _released.release();
        });
    }
    void start() {
        _turns = 0;
        _longest = 0;
        _clock.start();
        _timer.start();
    }
    void stop() { _timer.stop(); }
    int turns() const { return _turns; }
    qint64 longestGapMs() const { return _longest; }
    // Taken by work on another thread: each turn releases one.
    QSemaphore &released() { return _released; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    std::atomic<int> _turns = 0;
    qint64 _longest = 0;
    QSemaphore _released;
};

// A JSON list of `count` numbers, as text.
QByteArray numberList(int count) {
    QByteArray text = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ',';
        text += QByteArray::number(i);
    }
    return text + ']';
}

// Bytes that are not all alike, so a lost or repeated chunk shows.
QByteArray patterned(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestLargeAnswers : public QObject {
    Q_OBJECT
private slots:
    // The reader of getAndRead waits until the event loop has turned a few
    // times: on the event loop's own thread it could never see a turn.
    void readerRunsBesideTheEventLoop_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("beside");
        QTest::newRow("short answer, read at once") << 10 << false;
        // Past the 65,536 characters that are decoded at once.
        QTest::newRow("long answer, read on a pool thread") << 20000 << true;
    }
    void readerRunsBesideTheEventLoop() {
        QFETCH(int, count);
        QFETCH(bool, beside);
        fake::ApiFixture env;
        env.server.on("GET", "/api/numbers", Response::ofText(200, numberList(count), "application/json"));
        LoopTurns loop;
        QThread *const home = QThread::currentThread();
        struct Read {
            qsizetype size = 0;
            qint64 last = 0;
            bool onHome = false;
            bool sawTurns = false;
        };
        std::function<Read(json)> read = [&loop, home, beside](json answer) {
            Read r;
            r.size = qsizetype(answer.size());
            r.last = answer.back().get<qint64>();
            r.onHome = QThread::currentThread() == home;
            // Waiting on the event loop's thread would only stall it.
            if (beside && !r.onHome)
                r.sawTurns = loop.released().tryAcquire(20, 10000);
            return r;
        };
        loop.start();
        auto reading = env.api.getAndRead<Read>("/api/numbers", nullptr, read);
        const Read result = fake::await(std::move(reading));
        loop.stop();

        QCOMPARE(result.size, qsizetype(count));
        QCOMPARE(result.last, qint64(count - 1));
        QCOMPARE(result.onHome, !beside);
        QCOMPARE(result.sawTurns, beside);
        // The result came back to the caller's thread.
        QCOMPARE(QThread::currentThread(), home);
    }

    // Failures of a long answer reach the caller as they would from get.
    void failuresReachTheCaller_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readerThrows");
        QTest::newRow("malformed long answer") << QByteArray("[" + QByteArray(70000, ' ')) << false;
        QTest::newRow("reader refuses a long answer") << numberList(20000) << true;
    }
    void failuresReachTheCaller() {
        QFETCH(QByteArray, body);
        QFETCH(bool, readerThrows);
        fake::ApiFixture env;
        env.server.on("GET", "/api/numbers", Response::ofText(200, body, "application/json"));
        std::function<int(json)> read = [readerThrows](json answer) -> int {
            if (readerThrows)
                throw std::invalid_argument("not wanted");
            return int(answer.size());
        };
        auto reading = env.api.getAndRead<int>("/api/numbers", nullptr, read);
        if (readerThrows)
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, fake::await(std::move(reading)));
        else
            QVERIFY_THROWS_EXCEPTION(json::parse_error, fake::await(std::move(reading)));
    }

    // A saved file streams to its file: it lands byte-exact, and a failure
    // on the way leaves no half file under its name (nor beside it), and an
    // older file of that name as it was.
    void downloadsStreamToTheirFile_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("olderFile");
        QTest::addColumn<QString>("failure");  // "" for none, else the ApiException code or "network"
        QTest::newRow("40 MB, whole") << "whole" << false << "";
        QTest::newRow("40 MB over an older file") << "whole" << true << "";
        QTest::newRow("cut short") << "cut" << true << "network";
        QTest::newRow("announced past the cap") << "large" << false << "too_large";
        QTest::newRow("endless, past the cap") << "endless" << true << "too_large";
        QTest::newRow("stalls") << "drip" << true << "timeout";
        QTest::newRow("error status") << "missing" << true << "not_found";
    }
    void downloadsStreamToTheirFile() {
        QFETCH(QString, answer);
        QFETCH(bool, olderFile);
        QFETCH(QString, failure);
        const auto cap = ApiClient::maxFileDownloadBytes;
        const auto stall = ApiClient::stallTimeout;
        ApiClient::maxFileDownloadBytes = 48LL * 1024 * 1024;
        ApiClient::stallTimeout = std::chrono::milliseconds(300);
        fake::ApiFixture env;
        const QByteArray bytes = patterned(answer == "whole" ? 40 * 1024 * 1024 : 2 * 1024 * 1024);
        Response response = Response::ofText(200, bytes, "application/octet-stream");
        if (answer == "cut")
            response = Response::cut(200, bytes);
        else if (answer == "large")
            response = Response::ofText(200, patterned(49 * 1024 * 1024), "application/octet-stream");
        else if (answer == "endless")
            response = Response::endlessBody(patterned(64 * 1024), "application/octet-stream");
        else if (answer == "drip")
            response = Response::drip(5000);
        else if (answer == "missing")
            response = Response::error(404, "not_found", "No such report.");
        env.server.on("GET", "/api/reports/activity.pdf", response);

        QTemporaryDir dir;
        const QString target = dir.filePath("report.pdf");
        if (olderFile) {
            QFile older(target);
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("older report");
        }
        auto downloading = env.api.downloadToFile("/api/reports/activity.pdf", json{{"days", 7}}, target);
        QString failed;
        try {
            fake::await(std::move(downloading), 60000);
        } catch (const ApiException &e) {
            failed = e.code();
        } catch (const NetworkException &) {
            failed = "network";
        }
        ApiClient::maxFileDownloadBytes = cap;
        ApiClient::stallTimeout = stall;

        QCOMPARE(failed, failure);
        QCOMPARE(env.server.requests().last().queryValue("days"), QStringLiteral("7"));
        if (failure.isEmpty()) {
            const QByteArray saved = contents(target);
            QCOMPARE(saved.size(), bytes.size());
            QCOMPARE(QCryptographicHash::hash(saved, QCryptographicHash::Sha256),
                     QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        } else if (olderFile) {
            QCOMPARE(contents(target), QByteArray("older report"));
        } else {
            QVERIFY(!QFile::exists(target));
        }
        // Nothing left over beside it either.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, (failure.isEmpty() || olderFile) ? QStringList{"report.pdf"} : QStringList{});
    }

    // A clients answer of about 28 MB: the event loop keeps turning while it
    // is read into records, and every client lands in the cache. Two clients
    // that do not decode, first and last in the list, mark the start and the
    // end of the reading: their warnings note how often the loop had turned.
    void largeClientsAnswerKeepsTheWindowDrawing() {
        constexpr int clientCount = 200000;
        fake::RepositoryFixture f;
        f.serveEmptySync();
        json clients = json::array();
        json first = fake::serverClient(QStringLiteral("bad-first"), QString());
        first["name"] = 42;
        clients.push_back(first);
        for (int i = 0; i < clientCount; ++i)
            clients.push_back(fake::serverClient(QStringLiteral("client-%1").arg(i, 6, 10, QLatin1Char('0')),
                                                 QStringLiteral("Client number %1").arg(i), i % 7 == 0,
                                                 {QStringLiteral("09:00"), QStringLiteral("17:30")}));
        json last = fake::serverClient(QStringLiteral("bad-last"), QString());
        last["name"] = 42;
        clients.push_back(last);
        const QByteArray body = QByteArray::fromStdString(clients.dump());
        clients = nullptr;
        QVERIFY(body.size() > 25 * 1024 * 1024);
        f.server.on("GET", "/api/clients", Response::ofText(200, body, "application/json"));

        LoopTurns loop;
        marks.clear();
        marking = &loop;
        previousHandler = qInstallMessageHandler(mark);
        loop.start();
        fake::await(f.repo->syncAll(), 120000);
        loop.stop();
        qInstallMessageHandler(previousHandler);
        marking = nullptr;

        const QList<json> cached = fake::await(f.db->readKind(QStringLiteral("client")));
        QCOMPARE(cached.size(), qsizetype(clientCount));
        QSet<QString> ids;
        std::optional<Client> newest;
        for (const json &c : cached) {
            const Client client = Client::fromJson(c);
            ids.insert(client.id);
            if (client.id == QStringLiteral("client-%1").arg(clientCount - 1))
                newest = client;
        }
        QCOMPARE(ids.size(), qsizetype(clientCount));
        QVERIFY(newest);
        QCOMPARE(newest->name, QStringLiteral("Client number %1").arg(clientCount - 1));
        QCOMPARE(newest->postingTimes, QStringList({"09:00", "17:30"}));
        QCOMPARE(newest->archived, (clientCount - 1) % 7 == 0);
        QVERIFY(f.repo->online());

        // Read on the event loop, the loop could not turn at all between the
        // two; beside it, it turned all the while.
        QVERIFY(marks.contains("bad-first") && marks.contains("bad-last"));
        const int turnsWhileReading = marks["bad-last"] - marks["bad-first"];
        qInfo() << "event loop turns while reading:" << turnsWhileReading << "longest stall:" << loop.longestGapMs()
                << "ms";
        QVERIFY2(turnsWhileReading >= 10, qPrintable(QString::number(turnsWhileReading)));

        // Watched, the list (decoded and sorted on a pool thread) arrives
        // whole and in name order.
        std::optional<DbResult<QList<Client>>> watched;
        auto watch = f.repo->watchClients([&](const DbResult<QList<Client>> &r) { watched = r; });
        QVERIFY(QTest::qWaitFor([&] { return watched.has_value(); }, 120000));
        QVERIFY2(*watched, qPrintable(watched->error()));
        const QList<Client> &listed = watched->value();
        QCOMPARE(listed.size(), qsizetype(clientCount));
        QSet<QString> listedIds;
        for (qsizetype i = 0; i < listed.size(); ++i) {
            listedIds.insert(listed[i].id);
            if (i > 0 && listed[i].name < listed[i - 1].name)
                QFAIL(qPrintable(QStringLiteral("out of order at %1").arg(i)));
        }
        QCOMPARE(listedIds, ids);
    }

private:
    static inline LoopTurns *marking = nullptr;
    static inline QHash<QString, int> marks;
    static inline QtMessageHandler previousHandler = nullptr;

    static void mark(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        for (const char *id : {"bad-first", "bad-last"}) {
            if (marking && message.contains(QLatin1String(id)))
                marks.insert(QString::fromLatin1(id), marking->turns());
        }
        if (previousHandler)
            previousHandler(type, context, message);
    }
};

QTEST_GUILESS_MAIN(TestLargeAnswers)
#include "tst_large_answers.moc"
