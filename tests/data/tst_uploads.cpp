/*
 * Runs an upload manager against a fake HTTP server and compares what the task reports with the
 * requests the server recorded. A test builds a Fixture, starts an upload and turns the event loop
 * until the task leaves the uploading state. The pause between tries is replaced by a hook that
 * notes the delay and returns at once, so a whole series of tries takes no real waiting. Answers
 * put in with enqueue are used up before the standing answer set with on, which is how a few
 * failures can be followed by a success.
 */
#include "data/api/api_client.h"
#include "data/api/token_store.h"
#include "data/uploads.h"

#include "support/fake_server.h"
#include "support/memory_messenger.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using fake::FakeServer;
using fake::Response;
using namespace std::chrono_literals;

// The table of rejected uploads carries whole responses in a column, and addColumn and QFETCH
// accept only types known to the meta-object system.
Q_DECLARE_METATYPE(fake::Response)

namespace {

// Expected when a try ends without any HTTP answer, be it a closed server or a file that cannot be
// opened. An answer with an error status leads to other texts.
const QString paused = QString::fromUtf8("Upload paused — can't reach your server. It will retry.");
const QString mediaPath = QStringLiteral("/api/clients/c1/media");

json mediaItem(const QString &filename) {
    return json{{"id", "m1"},           {"client_id", "c1"},    {"kind", "image"}, {"filename", filename.toStdString()},
                {"storage_key", "k/1"}, {"thumb_key", nullptr}, {"width", 640},    {"height", 480}};
}

// The manager is given a pointer to the client, and the client one to the token store, so each
// must be built after, and destroyed before, what it points to.
struct Fixture {
    QTemporaryDir dir;
    FakeServer server;
    fake::MemoryMessenger messenger;
    TokenStore tokens{&messenger};
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<UploadManager> uploads;
    QList<qint64> waits;  // in milliseconds
    // Called inside each pause, after a failed try and before the next one, so a test can look at
    // the task or act on it at that moment.
    std::function<void()> onWait;

    Fixture() {
        server.listen();
        // Sends back the file name as parsed from the request, which lets a test see in the result
        // how the name travelled.
        server.on("POST", mediaPath, [](const fake::Request &r) {
            const auto parts = r.multipart();
            return Response::ofJson(201, mediaItem(parts.isEmpty() ? QString() : parts[0].filename));
        });
        api = std::make_unique<ApiClient>(server.url(), &tokens);
        uploads = std::make_unique<UploadManager>(api.get());
        // The coroutine never suspends, so the next try follows directly. It captures this, so the
        // fixture has to stay where it was built.
        uploads->setWait([this](std::chrono::milliseconds delay) -> QCoro::Task<> {
            waits << delay.count();
            if (onWait)
                onWait();
            co_return;
        });
    }
    ~Fixture() {
        // Members are destroyed last declared first, which would end onWait and waits before the
        // manager whose pause hook uses them. Resetting here ends the manager, then its client,
        // while both still exist.
        uploads.reset();
        api.reset();
    }

    // The shown name and the path on disk are independent, so a name may hold quotes or line
    // breaks that would not suit a real path. Without a size the picked file simply carries none.
    PickedFile file(const QString &name, const QByteArray &bytes, std::optional<qint64> size = std::nullopt) {
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(++_files));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return PickedFile{name, size, path};
    }

    // Runs the event loop until the task is done or failed (without the
    // pauses of QTest::qWaitFor, which would slow a long upload down).
    static bool settle(UploadTask *task) {
        QDeadlineTimer deadline(5000);
        // The state is read and the spy made with no turn of the event loop between them, so a
        // change cannot slip past. A change that leaves the task uploading just starts another
        // round, and a task that has already ended returns true at once.
        while (task->state() == UploadState::uploading) {
            QSignalSpy changed(task, &UploadTask::stateChanged);
            if (!changed.wait(int(std::max<qint64>(deadline.remainingTime(), 1))) && deadline.hasExpired())
                return false;
        }
        return true;
    }

private:
    int _files = 0;
};

}  // namespace

class TestUploads : public QObject {
    Q_OBJECT
private slots:
    // The text after the last dot decides, whatever its case. A name without a dot is looked up
    // whole, so "jpg" has a type while "README" has none, and "photo." fails because nothing
    // follows the dot.
    void mediaTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");  // "" for refused
        QTest::newRow("upper-case JPG") << "IMG_0001.JPG"
                                        << "image/jpeg";
        QTest::newRow("jpeg") << "a.jpeg"
                              << "image/jpeg";
        QTest::newRow("png") << "shot.Png"
                             << "image/png";
        QTest::newRow("webp") << "x.webp"
                              << "image/webp";
        QTest::newRow("mp4") << "clip.mp4"
                             << "video/mp4";
        QTest::newRow("mov") << "clip.mov"
                             << "video/quicktime";
        QTest::newRow("last extension counts") << "photo.png.mov"
                                               << "video/quicktime";
        QTest::newRow("text file") << "notes.txt"
                                   << "";
        QTest::newRow("no dot") << "README"
                                << "";
        QTest::newRow("no dot, name in table") << "jpg"
                                               << "image/jpeg";
        QTest::newRow("trailing dot") << "photo."
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void mediaTypes() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        // A refused name gives no value, which is turned into the empty string that the table uses
        // for it.
        QCOMPARE(uploads::mimeFor(name).value_or(QString()), mime);
    }

    void multipartBodyIsExactAndProgressRises() {
        Fixture f;
        QByteArray bytes;
        for (int i = 0; i < 3 * 1024 * 1024 / 16; ++i)
            bytes += QByteArray("--\r\n\r\n\"x\0y", 12) + QByteArray::number(i % 10000).rightJustified(4, '0');
        // Quotes and a line break in the name must stay inside the parameter.
        const QString name = QStringLiteral("my \"best\"\r\nshot.png");
        UploadTask *task = f.uploads->start("c1", f.file(name, bytes));
        QVERIFY(task);
        QList<double> progress;
        // Connected before the event loop turns again; reports made inside start itself would not
        // be caught.
        connect(task, &UploadTask::progressChanged, this, [&](double p) { progress << p; });
        QVERIFY(Fixture::settle(task));
        QCOMPARE(toString(task->state()), QString("UploadState.done"));
        QCOMPARE(task->stateName(), QString("done"));

        QCOMPARE(f.server.countOf("POST", mediaPath), 1);
        const fake::Request r = f.server.requestsTo("POST", mediaPath)[0];
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        QCOMPARE(r.header("x-tamber-version"), QByteArray(MARROWBY_VERSION));
        // The sender picks the boundary, so it is read from the header, quoted or bare, and then
        // used to build the expected body.
        const auto match = QRegularExpression("^multipart/form-data; boundary=\"?([^\";]+)\"?$")
                               .match(QString::fromLatin1(r.header("content-type")));
        QVERIFY2(match.hasMatch(), r.header("content-type").constData());
        const QByteArray boundary = match.captured(1).toLatin1();
        // In the file name a quote becomes %22, a carriage return %0D and a line feed %0A, while
        // the space stays. The part's type follows from the .png ending.
        const QByteArray expected = "--" + boundary +
                                    "\r\n"
                                    "Content-Disposition: form-data; name=\"file\"; "
                                    "filename=\"my %22best%22%0D%0Ashot.png\"\r\n"
                                    "Content-Type: image/png\r\n"
                                    "\r\n" +
                                    bytes + "\r\n--" + boundary + "--\r\n";
        QCOMPARE(r.body.size(), expected.size());
        QVERIFY(r.body == expected);

        QVERIFY(task->result());
        // The name is still escaped, because the result is taken from the server's answer and not
        // from the picked file.
        QCOMPARE(task->result()->filename, QString("my %22best%22%0D%0Ashot.png"));
        QCOMPARE(task->result()->storageKey, QString("k/1"));

        QVERIFY2(progress.size() > 2, "progress is reported as the file is read");
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY2(progress[i] >= progress[i - 1], "progress never goes back");
        // Without a value strictly between the ends, a series of zeros followed by 1.0 would pass
        // the checks above.
        QVERIFY(std::any_of(progress.begin(), progress.end(), [](double p) { return p > 0 && p < 1; }));
        QCOMPARE(progress.last(), 1.0);
        QCOMPARE(task->progress(), 1.0);
    }

    void unreachableServerRetriesThenFails() {
        Fixture f;
        f.server.close();
        // Has to exist before start, since the signal for the added task is part of the count
        // below.
        QSignalSpy changed(f.uploads.get(), &UploadManager::changed);
        UploadTask *task = f.uploads->start("c1", f.file("a.png", "png"));
        QVERIFY(Fixture::settle(task));
        QCOMPARE(toString(task->state()), QString("UploadState.failed"));
        QCOMPARE(task->error().value_or(QString()), paused);
        // Counts the tries of the current series only: after the retry below it is 4 again, not 8,
        // and the pauses begin again at 2000.
        QCOMPARE(task->attempts(), 4);
        QCOMPARE(f.waits, (QList<qint64>{2000, 4000, 6000}));
        // Added, four tries, failed.
        QCOMPARE(changed.size(), 6);

        f.uploads->retry(task);
        // The state must change inside retry itself. Were it still failed here, settle would
        // return before the new series had run.
        QCOMPARE(toString(task->state()), QString("UploadState.uploading"));
        QVERIFY(Fixture::settle(task));
        QCOMPARE(toString(task->state()), QString("UploadState.failed"));
        QCOMPARE(task->attempts(), 4);
        QCOMPARE(f.waits, (QList<qint64>{2000, 4000, 6000, 2000, 4000, 6000}));

        // Back online: a retry succeeds.
        QVERIFY(f.server.relisten());
        // The client keeps the address it was built with, so this works only if the server came
        // back on the same one.
        f.uploads->retry(task);
        QVERIFY(Fixture::settle(task));
        QCOMPARE(toString(task->state()), QString("UploadState.done"));
        QCOMPARE(f.uploads->tasks(), QList<UploadTask *>{task});
    }

    void busyServerIsRetried_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("429") << 429;
        QTest::newRow("500") << 500;
        QTest::newRow("503") << 503;
    }
    void busyServerIsRetried() {
        QFETCH(int, status);
        Fixture f;
        // One failure with an error object and one with plain text. With the queue then empty, the
        // third request gets the standing 201, hence three requests and two pauses.
        f.server.enqueue("POST", mediaPath, Response::error(status, "busy", "Try later."));
        f.server.enqueue("POST", mediaPath, Response::ofText(status, "oops"));
        QStringList errorsWhileWaiting;
        UploadTask *task = f.uploads->start("c1", f.file("a.mp4", "mp4"));
        // Setting this after start is early enough: a pause needs an answer first, and none can
        // arrive before the event loop turns.
        f.onWait = [&] { errorsWhileWaiting << task->errorText(); };
        QVERIFY(Fixture::settle(task));
        QCOMPARE(toString(task->state()), QString("UploadState.done"));
        QCOMPARE(f.server.countOf("POST", mediaPath), 3);
        QCOMPARE(f.waits, (QList<qint64>{2000, 4000}));
        QCOMPARE(errorsWhileWaiting,
                 (QStringList{"Try later.", QString("Something went wrong (%1). Try again in a moment.").arg(status)}));
    }

    void rejectedUploadFailsAtOnce_data() {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<QString>("error");  // "" for none
        QTest::newRow("413") << Response::error(413, "too_large", "That file is too large.")
                             << "That file is too large.";
        QTest::newRow("415 without error object")
            << Response::ofText(415, "nope") << "Something went wrong (415). Try again in a moment.";
        // Only 201 counts as success, even when the body is a complete media item.
        QTest::newRow("200 is not 201") << Response::ofJson(200, mediaItem("a.png"))
                                        << "Something went wrong (200). Try again in a moment.";
        // The status is right but the body is unusable, so the task fails without any error text.
        QTest::newRow("201 that is not a media item") << Response::ofJson(201, json{{"id", "m1"}}) << "";
        QTest::newRow("201 that is not JSON") << Response::ofText(201, "created") << "";
    }
    void rejectedUploadFailsAtOnce() {
        QFETCH(Response, answer);
        QFETCH(QString, error);
        Fixture f;
        // A standing answer rather than a queued one: an unwanted second try would be refused too
        // and show up in the request count.
        f.server.on("POST", mediaPath, answer);
        UploadTask *task = f.uploads->start("c1", f.file("a.png", "png"));
        QVERIFY(Fixture::settle(task));
        QCOMPARE(toString(task->state()), QString("UploadState.failed"));
        QCOMPARE(task->errorText(), error);
        QCOMPARE(f.server.countOf("POST", mediaPath), 1);
        QVERIFY(f.waits.isEmpty());
        QVERIFY(!task->result());
    }

    void idsCountOnAndCancelStopsFurtherTries() {
        Fixture f;
        f.server.enqueue("POST", mediaPath, Response::error(503, "busy", "Later.").delayed(50));
        // A refused file yields no task and uses up no id, as the next task is still "u0".
        QVERIFY(!f.uploads->start("c1", f.file("notes.txt", "txt")));
        QVERIFY(f.uploads->tasks().isEmpty());

        UploadTask *first = f.uploads->start("c1", f.file("a.png", "png"));
        QCOMPARE(first->id(), QString("u0"));
        // Makes sure that the first task has taken the queued 503 and that the cancel falls in the
        // middle of its try.
        QVERIFY(f.server.waitForRequests(1));
        QSignalSpy changed(f.uploads.get(), &UploadManager::changed);
        f.uploads->cancel(first);
        QCOMPARE(changed.size(), 1);
        QVERIFY(first->cancelled());
        QVERIFY(f.uploads->tasks().isEmpty());

        UploadTask *second = f.uploads->start("c1", f.file("b.jpg", "jpg"));
        QCOMPARE(second->id(), QString("u1"));
        QCOMPARE(f.uploads->tasks(), QList<UploadTask *>{second});
        QVERIFY(Fixture::settle(second));

        // The cancelled try ran to its end unseen; no further try started.
        QTRY_COMPARE(first->errorText(), QString("Later."));
        // The cancelled task has left the list but must stay alive until its try is over, as it is
        // still read here.
        QCOMPARE(first->attempts(), 1);
        // One request for each task; a third would be another try of the cancelled one.
        QCOMPARE(f.server.countOf("POST", mediaPath), 2);
    }

    void retryDuringTriesStartsNoSecondSeries() {
        Fixture f;
        // While sending.
        f.server.enqueue("POST", mediaPath, Response::ofJson(201, mediaItem("a.png")).delayed(150));
        UploadTask *task = f.uploads->start("c1", f.file("a.png", "png"));
        f.uploads->retry(task);
        QVERIFY(Fixture::settle(task));
        QCOMPARE(toString(task->state()), QString("UploadState.done"));
        QCOMPARE(f.server.countOf("POST", mediaPath), 1);

        // While waiting between tries.
        f.server.clear();
        f.server.enqueue("POST", mediaPath, Response::error(503));
        UploadTask *other = f.uploads->start("c1", f.file("b.png", "png"));
        // Called in the pause, when the task still counts as uploading, so it must do nothing. A
        // new series would count its tries from 1, but the count goes on to 2.
        f.onWait = [&] { f.uploads->retry(other); };
        QVERIFY(Fixture::settle(other));
        QCOMPARE(toString(other->state()), QString("UploadState.done"));
        QCOMPARE(other->attempts(), 2);
        QCOMPARE(f.server.countOf("POST", mediaPath), 2);
        QCOMPARE(f.waits, QList<qint64>{2000});
    }

    void unreadableFileIsTriedAgain() {
        Fixture f;
        // The name has an accepted ending, so the task starts and fails only on reading the file.
        // That takes the same four tries as an unreachable server, without one request.
        PickedFile missing{QStringLiteral("gone.png"), 10, f.dir.filePath("does-not-exist.png")};
        UploadTask *task = f.uploads->start("c1", missing);
        QVERIFY(Fixture::settle(task));
        QCOMPARE(toString(task->state()), QString("UploadState.failed"));
        QCOMPARE(task->errorText(), paused);
        QCOMPARE(task->attempts(), 4);
        QCOMPARE(f.server.countOf("POST", mediaPath), 0);
    }
};

QTEST_GUILESS_MAIN(TestUploads)
#include "tst_uploads.moc"
