/*
 * Tests how a batch of picked files becomes scheduled posts, from the pick through the uploads to
 * the queued create changes. A Rig runs the state over a scripted server where uploads can
 * succeed, fail or be slow, while the posts endpoint answers 503 so that new posts stay in the
 * outbox. A test adds files, starts scheduleTask and reads the post bodies back with created() to
 * compare times, targets and media ids. The clock and the upload poll interval are process-wide,
 * so the Rig sets them and its destructor puts them back.
 */
#include "base/format.h"
#include "core/widgets/feedback.h"
#include "core/widgets/pages.h"
#include "data/uploads.h"
#include "features/bulk/bulk_sheet.h"
#include "features/bulk/bulk_state.h"
#include "state/list_models.h"
#include "state/providers.h"
#include "state/state_fixture.h"
#include "support/fail_on_warnings.h"
#include "support/local_zone.h"
#include "ui/kit_harness.h"
#include "ui/visual_tree.h"

#include <QImage>
#include <QJSValue>
#include <QQuickItem>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Monday 14 December 2026, 10:00 in Berlin.
constexpr Instant mondayMorning = Instant::fromUtc(2026, 12, 14, 9, 0);

// Turns a Berlin wall-clock time into an instant. In winter Berlin is one hour ahead of UTC, so
// berlin(2026, 12, 14, 17) is 16:00 UTC.
Instant berlin(int year, int month, int day, int hour, int minute = 0) {
    return format::fromZone(QStringLiteral("Europe/Berlin"), year, month, day, hour, minute);
}

// The server's answer to a successful upload. The kind comes from the file name's ending alone and
// the match is case-sensitive: "clip.mov" is a video, "photo.webp" falls through to image. The
// size, 1080 by 1350, has the ratio 4:5, the same as the crop the scheduling test expects.
json mediaItem(const QString &id, const QString &filename) {
    const bool video = filename.endsWith(QLatin1String(".mp4")) || filename.endsWith(QLatin1String(".mov"));
    return json{{"id", id.toStdString()},
                {"client_id", "c1"},
                {"kind", video ? "video" : "image"},
                {"filename", filename.toStdString()},
                {"storage_key", ("up/" + id).toStdString()},
                {"thumb_key", ("up/" + id + "-thumb").toStdString()},
                {"width", 1080},
                {"height", 1350}};
}

// Starts from the standard fake account of client c1 and replaces its status, which decides
// whether the scheduler offers the account as selected.
json accountWithStatus(const QString &id, const QString &platform, const QString &status) {
    json a = fake::account(id, QStringLiteral("c1"), platform, id);
    a["status"] = status.toStdString();
    return a;
}

// A signed-in state over the fake server: the client "Acme" (posting at
// 09:00 and 17:00 in Berlin) with an Instagram and an X account, uploads
// answered in the order the test scripts, and post changes kept queued.
struct Rig {
    fake::StateFixture fixture;
    QTemporaryDir files;
    QList<int> uploadAnswers;  // status per upload, in order; 201 when run out
    int uploadDelayMs = 0;
    QList<int> uploadDelays;  // per upload, in order; uploadDelayMs when run out
    // Counts the upload requests the server has received, refused ones included. It is both the
    // index into the two scripts above and, after the increment, the number in the media id.
    int uploads = 0;
    std::unique_ptr<BulkSchedulerState> bulk;

    explicit Rig(const QStringList &postingTimes = {QStringLiteral("09:00"), QStringLiteral("17:00")},
                 json accounts = json::array({accountWithStatus(QStringLiteral("acme_ig"), QStringLiteral("instagram"),
                                                                QStringLiteral("connected")),
                                              accountWithStatus(QStringLiteral("acme_x"), QStringLiteral("x"),
                                                                QStringLiteral("connected"))})) {
        // Zone and clock are set before the fixture starts anything, since the slots are worked
        // out from them. With the clock at 10:00, today's 09:00 posting time is already gone and
        // 17:00 is the first free one.
        fake::useBerlinAsLocalZone();
        Instant::clock() = [] { return mondayMorning; };
        // Completes at once, so that whatever pause the upload manager asks for costs the test no
        // time. The delays a test does want come from the server's answers instead.
        UploadManager::Wait noWait = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        // A static setting that outlives this object, which is why the destructor sets it back to
        // 300 ms. At 5 ms a run notices a finished upload almost immediately.
        BulkSchedulerState::uploadPoll = std::chrono::milliseconds(5);
        json clients = json::array({fake::serverClient(QStringLiteral("c1"), QStringLiteral("Acme"), false,
                                                       postingTimes, QStringLiteral("Europe/Berlin"))});
        fixture.serveServer(clients, accounts);
        // Sent changes wait in the outbox, where the test reads them.
        fixture.server.on("POST", QStringLiteral("/api/posts"), fake::Response::error(503));
        // Answers uploads by arrival. Status and delay are looked up with the count before it is
        // raised, so the first request reads index 0 and gets the id m1. Any status other than 201
        // produces the same "too_large" error body.
        fixture.server.on("POST", QStringLiteral("/api/clients/c1/media"), [this](const fake::Request &request) {
            const int status = uploads < uploadAnswers.size() ? uploadAnswers[uploads] : 201;
            const int delay = uploads < uploadDelays.size() ? uploadDelays[uploads] : uploadDelayMs;
            ++uploads;
            const QList<fake::FormPart> parts = request.multipart();
            const QString name = parts.isEmpty() ? QStringLiteral("file") : parts.first().filename;
            fake::Response answer =
                status == 201 ? fake::Response::ofJson(201, mediaItem(QStringLiteral("m%1").arg(uploads), name))
                              : fake::Response::error(status, QStringLiteral("too_large"),
                                                      QStringLiteral("That file is too large."));
            return answer.delayed(delay);
        });
        fixture.startSignedIn();
        fixture.state->uploadsProvider()->setWait(noWait);
        // Signed in: the first sync fills the cache.
        fixture.state->authProvider();
        // Nothing is built until the first sync has delivered the accounts and the one client and
        // has come to rest. Otherwise the scheduler could pick its accounts and posting times from
        // a half-filled cache.
        QVERIFY(fake::waitUntil([&] {
            return fixture.state->accountsProvider()->count() == int(accounts.size()) &&
                   fixture.state->clientsProvider()->count() == 1 && !fixture.state->repoProvider()->syncing();
        }));
        // The notice is a singleton shared by the tests. Hiding whatever an earlier test left
        // keeps the later message checks about this run.
        Feedback::instance()->attachHost();
        Feedback::instance()->hideNotice();
        bulk = std::make_unique<BulkSchedulerState>(fixture.state.get());
        bulk->setClientId(QStringLiteral("c1"));
    }
    // The order matters: the scheduler goes first because it works on the fixture's state through
    // a plain pointer, then the fixture settles, and the process-wide clock and poll interval are
    // restored last, when no work of this test should still read them.
    ~Rig() {
        bulk.reset();
        Feedback::instance()->detachHost();
        fixture.quiesce();
        Instant::clock() = nullptr;
        BulkSchedulerState::uploadPoll = std::chrono::milliseconds(300);
    }

    // Writes a real file of 2048 bytes into the temporary folder, because the upload reads from a
    // path. The bytes are no valid picture; kind and size come from the server's answer, not from
    // the content.
    PickedFile file(const QString &name) {
        const QString path = files.filePath(name);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray(2048, 'x'));
        return PickedFile{name, std::nullopt, path};
    }
    // Hands the files over in one call, as a single pick would. It returns when they have been
    // added, not when they are uploaded; tests that need finished uploads wait on uploadsSettled()
    // afterwards.
    void add(const QStringList &names) {
        QList<PickedFile> picked;
        for (const QString &name : names)
            picked.append(file(name));
        fake::await(bulk->addFiles(picked));
    }
    // True once no task is in the uploading state. Failed tasks count as settled, empty entries
    // are skipped, and an empty list is settled from the start.
    bool uploadsSettled() {
        for (const auto &task : bulk->tasks()->tasks())
            if (task && task->state() == UploadState::uploading)
                return false;
        return true;
    }
    QStringList slotTexts() const {
        QStringList out;
        for (int i = 0; i < bulk->tasks()->count(); ++i)
            out.append(bulk->tasks()->slotText(i));
        return out;
    }
    // The bodies of the posts made so far, read from the pending outbox rows. They are still there
    // because the server refuses POST /api/posts with 503. Rows for other kinds of change are
    // passed over.
    QList<json> created() {
        QList<json> bodies;
        for (const OutboxData &row : fake::await(fixture.db->pendingOps())) {
            if (row.op != QLatin1String("create"))
                continue;
            bodies.append(json::parse(row.payload.toStdString())["body"]);
        }
        return bodies;
    }
};

// Both sides of a time comparison are turned into the models' text form, so a failed check prints
// readable times.
QString iso(Instant at) { return models::formatInstant(at); }

// A JSON value as text: strings as they are, anything else as JSON.
QString str(const json &j) { return QString::fromStdString(j.is_string() ? j.get<std::string>() : j.dump()); }

}  // namespace

// Each test makes its own Rig, so that tasks, outbox and temporary files start empty.
class TestBulk : public QObject {
    Q_OBJECT
private slots:
    void init() { fake::failOnWarnings(); }
    void initTestCase() { fake::useBerlinAsLocalZone(); }

    // Three images answered 201, 413 and 201: the first and third become
    // posts at the first and third free times; the second slot stays free.
    void schedulesEachFinishedUpload() {
        Rig rig;
        rig.uploadAnswers = {201, 413, 201};
        // Long enough that the three uploads are still running when the run is started below,
        // which is the case under test.
        rig.uploadDelayMs = 40;
        QCOMPARE(rig.bulk->footerText(), QStringLiteral("Pick files to fill Acme's queue"));
        QCOMPARE(rig.bulk->noTimesWarning(), QString());
        rig.bulk->setCaption(QStringLiteral("Winter menu"));
        rig.add({QStringLiteral("one.jpg"), QStringLiteral("two.jpg"), QStringLiteral("three.png")});
        // At 10:00 on Monday the free times are Monday 17:00, Tuesday 09:00 and Tuesday 17:00,
        // handed out in the order of the files.
        QCOMPARE(rig.slotTexts(), (QStringList{"Today, 17:00", "Tomorrow, 09:00", "Tomorrow, 17:00"}));
        QCOMPARE(rig.bulk->footerText(), QStringLiteral("3 posts · times in Berlin"));
        QCOMPARE(rig.bulk->scheduleLabel(), QStringLiteral("Schedule 3"));
        QVERIFY(rig.bulk->canSchedule());

        // Scheduling starts while the uploads still run and waits for each.
        QSignalSpy finished(rig.bulk.get(), &BulkSchedulerState::finished);
        // The coroutine runs up to its first wait before this call returns, so busy and the "0/3"
        // label can be checked without turning the event loop.
        QCoro::Task<> run = rig.bulk->scheduleTask();
        QVERIFY(rig.bulk->busy());
        QCOMPARE(rig.bulk->scheduleLabel(), QStringLiteral("Scheduling 0/3"));
        fake::await(std::move(run));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toString(), QStringLiteral("Scheduled 2 posts for Acme"));
        QCOMPARE(rig.bulk->doneCount(), 2);
        // The refused file keeps its place in the list as failed; it is not removed, and the count
        // of done tasks leaves it out.
        QCOMPARE(rig.bulk->tasks()->tasks()[1]->stateName(), QStringLiteral("failed"));

        const QList<json> posts = rig.created();
        QCOMPARE(posts.size(), 2);
        QCOMPARE(str(posts[0]["scheduled_at"]), iso(berlin(2026, 12, 14, 17)));
        // The third file keeps Tuesday 17:00. Had the failed file's slot been handed on, this
        // would be Tuesday 09:00.
        QCOMPARE(str(posts[1]["scheduled_at"]), iso(berlin(2026, 12, 15, 17)));
        for (const json &post : posts) {
            QCOMPARE(str(post["action"]), QStringLiteral("schedule"));
            QCOMPARE(str(post["caption"]), QStringLiteral("Winter menu"));
            QCOMPARE(str(post["timezone"]), QStringLiteral("Europe/Berlin"));
            QCOMPARE(int(post["media"].size()), 1);
            QCOMPARE(str(post["media"][0]["crop"]), QStringLiteral("4:5"));
        }
        // The server numbers refused uploads too: the 413 used up number 2, so the third file is
        // m3.
        QCOMPARE(str(posts[0]["media"][0]["media_id"]), QStringLiteral("m1"));
        QCOMPARE(str(posts[1]["media"][0]["media_id"]), QStringLiteral("m3"));
        // The cached copies show at once: scheduled, with the uploaded item.
        const QList<json> cached = fake::await(rig.fixture.db->readKind(QStringLiteral("post")));
        QCOMPARE(cached.size(), 2);
        // str() prints a JSON number as its digits, which is why the position is compared with the
        // text "0".
        for (const json &post : cached) {
            QCOMPARE(str(post["status"]), QStringLiteral("scheduled"));
            QCOMPARE(str(post["media"][0]["position"]), QStringLiteral("0"));
            QCOMPARE(str(post["media"][0]["item"]["kind"]), QStringLiteral("image"));
            QCOMPARE(str(post["targets"][0]["status"]), QStringLiteral("pending"));
        }
    }

    // The kind in the server's answer decides the Instagram format: video becomes a reel, an image
    // a feed post. The webp row covers an image ending that mediaItem does not list.
    void targetsFollowTheUploadsKind_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::newRow("video") << "clip.mp4"
                               << "reel";
        QTest::newRow("quicktime video") << "clip.mov"
                                         << "reel";
        QTest::newRow("photo") << "photo.webp"
                               << "feed";
    }
    void targetsFollowTheUploadsKind() {
        QFETCH(QString, file);
        QFETCH(QString, format);
        Rig rig;
        rig.add({file});
        // Here the uploads are finished before the run starts, the opposite of
        // schedulesEachFinishedUpload, so both orders are covered.
        QVERIFY(fake::waitUntil([&] { return rig.uploadsSettled(); }));
        QSignalSpy finished(rig.bulk.get(), &BulkSchedulerState::finished);
        fake::await(rig.bulk->scheduleTask());
        const QList<json> posts = rig.created();
        QCOMPARE(posts.size(), 1);
        const json &targets = posts[0]["targets"];
        QCOMPARE(int(targets.size()), 2);
        QCOMPARE(str(targets[0]["account_id"]), QStringLiteral("acme_ig"));
        // The options are compared as compact JSON text, so an extra key would fail the check. The
        // X account, which has no such format, must get an empty object.
        QCOMPARE(str(targets[0]["options"]), QStringLiteral("{\"ig_format\":\"%1\"}").arg(format));
        QCOMPARE(str(targets[1]["account_id"]), QStringLiteral("acme_x"));
        QCOMPARE(str(targets[1]["options"]), QStringLiteral("{}"));
        // One file: the notice still says "posts".
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toString(), QStringLiteral("Scheduled 1 posts for Acme"));
    }

    // Refused runs change nothing: no posts, not busy, an error notice.
    void refusals_data() {
        QTest::addColumn<QStringList>("postingTimes");
        QTest::addColumn<bool>("deselectAll");
        QTest::addColumn<QStringList>("slotTexts");
        QTest::addColumn<QString>("notice");
        const QString tooFew = QStringLiteral("Not enough free slots. Add posting times for Acme.");
        // The number of expected slot texts is also the number of files the test adds: two here,
        // and neither finds a slot. The accounts stay selected, so missing slots are the sole
        // reason for refusing.
        QTest::newRow("no posting times") << QStringList{} << false << QStringList{"No slot", "No slot"} << tooFew;
        // The one posting time, 09:00, has passed at 10:00, so the file gets tomorrow's. The slot
        // is fine and the empty account choice alone stops the run.
        QTest::newRow("no account") << QStringList{"09:00"} << true << QStringList{"Tomorrow, 09:00"}
                                    << "Choose at least one account.";
    }
    void refusals() {
        QFETCH(QStringList, postingTimes);
        QFETCH(bool, deselectAll);
        QFETCH(QStringList, slotTexts);
        QFETCH(QString, notice);
        Rig rig(postingTimes);
        if (deselectAll) {
            for (const QString &id : rig.bulk->selectedAccountIds())
                rig.bulk->toggleAccount(id);
            QVERIFY(rig.bulk->selectedAccountIds().isEmpty());
        }
        QStringList names;
        for (int i = 0; i < slotTexts.size(); ++i)
            names.append(QStringLiteral("f%1.jpg").arg(i));
        rig.add(names);
        QCOMPARE(rig.slotTexts(), slotTexts);
        QCOMPARE(rig.bulk->noTimesWarning().isEmpty(), !postingTimes.isEmpty());
        if (postingTimes.isEmpty())
            QCOMPARE(rig.bulk->noTimesWarning(),
                     QStringLiteral("Acme has no posting times. Add them in Settings → Clients first."));
        // With the uploads finished, a refusal cannot be mistaken for a run that is still waiting
        // for files.
        QVERIFY(fake::waitUntil([&] { return rig.uploadsSettled(); }));
        fake::await(rig.bulk->scheduleTask());
        QCOMPARE(Feedback::instance()->message(), notice);
        QVERIFY(Feedback::instance()->error());
        QVERIFY(!rig.bulk->busy());
        QCOMPARE(rig.created().size(), 0);
    }

    // Picking again adds to the tasks and recomputes every slot from the start.
    void pickingAgainRecomputesAllSlots() {
        Rig rig;
        fake::MemoryMessenger &picker = rig.fixture.messenger;
        // The fake picker answers with plain paths, in this order. The text file sits second so
        // that dropping it would show if it left a gap in the list.
        QVariantList first;
        for (const QString &name :
             {QStringLiteral("a.jpg"), QStringLiteral("notes.txt"), QStringLiteral("b.png"), QStringLiteral("c.mp4")})
            first.append(rig.file(name).path);
        picker.pickResult = first;
        fake::await(rig.bulk->pickTask());
        const auto calls = picker.callsOn(QString::fromLatin1(channels::filePicker));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].method, QStringLiteral("pickFiles"));
        QCOMPARE(calls[0].arguments.toMap()["allowMultiple"].toBool(), true);
        QCOMPARE(calls[0].arguments.toMap()["extensions"].toStringList(),
                 (QStringList{"jpg", "jpeg", "png", "webp", "mp4", "mov"}));
        // The text file is not a kind the server takes: skipped quietly.
        QCOMPARE(rig.bulk->tasks()->count(), 3);
        // Index 1 is the third picked file: the skipped text file took no place and so no slot
        // either.
        QCOMPARE(rig.bulk->tasks()->data(rig.bulk->tasks()->index(1), BulkTaskList::FileNameRole).toString(),
                 QStringLiteral("b.png"));

        // A post scheduled meanwhile takes the second time; picking again skips it.
        rig.fixture.cachePosts({fake::serverPost(QStringLiteral("x"), QStringLiteral("c1"), QStringLiteral("scheduled"),
                                                 1, berlin(2026, 12, 15, 9), mondayMorning)});
        picker.pickResult =
            QVariantList{rig.file(QStringLiteral("d.jpg")).path, rig.file(QStringLiteral("e.jpg")).path};
        fake::await(rig.bulk->pickTask());
        // Tuesday 09:00 now belongs to the cached post, so b.png, which had it before, moves to
        // Tuesday 17:00 and c.mp4 to Wednesday 09:00. The two new files follow on Wednesday 17:00
        // and Thursday 09:00.
        QCOMPARE(rig.slotTexts(), (QStringList{"Today, 17:00", "Tomorrow, 17:00", "Wed 16 Dec, 09:00",
                                               "Wed 16 Dec, 17:00", "Thu 17 Dec, 09:00"}));
        QCOMPARE(rig.bulk->footerText(), QStringLiteral("5 posts · times in Berlin"));

        // A cancelled pick adds nothing.
        picker.pickResult = QVariantList();
        fake::await(rig.bulk->pickTask());
        QCOMPARE(rig.bulk->tasks()->count(), 5);
    }

    // Connected and expiring accounts start out selected. One that needs reconnecting is listed,
    // so the model counts three, but it is not selected.
    void accountChoice() {
        Rig rig(
            {QStringLiteral("09:00")},
            json::array(
                {accountWithStatus(QStringLiteral("a_ig"), QStringLiteral("instagram"), QStringLiteral("connected")),
                 accountWithStatus(QStringLiteral("b_ig"), QStringLiteral("instagram"),
                                   QStringLiteral("reconnect_required")),
                 accountWithStatus(QStringLiteral("c_x"), QStringLiteral("x"), QStringLiteral("expiring"))}));
        QCOMPARE(rig.bulk->selectedAccountIds(), (QStringList{"a_ig", "c_x"}));
        QCOMPARE(rig.bulk->accountsModel()->count(), 3);
        // An unusable account cannot be chosen.
        rig.bulk->toggleAccount(QStringLiteral("b_ig"));
        QCOMPARE(rig.bulk->selectedAccountIds(), (QStringList{"a_ig", "c_x"}));
        // Taken out and back: it goes to the end, and the posts keep that order.
        rig.bulk->toggleAccount(QStringLiteral("a_ig"));
        rig.bulk->toggleAccount(QStringLiteral("a_ig"));
        QCOMPARE(rig.bulk->selectedAccountIds(), (QStringList{"c_x", "a_ig"}));
        rig.add({QStringLiteral("a.jpg")});
        QVERIFY(fake::waitUntil([&] { return rig.uploadsSettled(); }));
        fake::await(rig.bulk->scheduleTask());
        const QList<json> posts = rig.created();
        QCOMPARE(posts.size(), 1);
        QCOMPARE(str(posts[0]["targets"][0]["account_id"]), QStringLiteral("c_x"));
        QCOMPARE(str(posts[0]["targets"][1]["account_id"]), QStringLiteral("a_ig"));
    }

    // The sheet over a window: the run's rows and footer, then Schedule closes
    // it and the notice follows. MARROWBY_SHOT_DIR keeps a picture of two
    // uploads under way.
    void sheetRunsAndCloses() {
        Rig rig;
        // The first upload answers at once and the other two after 1.5 seconds, which gives the
        // checks below a stretch with one row done and two uploading.
        rig.uploadDelays = {0, 1500, 1500};
        QmlScene scene(1200, 900);
        QVERIFY(scene.load("Item {}"));
        QVERIFY(scene.show());
        bool closed = false;
        // The coroutine reaches the test's variables through the lambda's captures, so the lambda
        // is a named local that outlives the task. closed turns true when the sheet's own task has
        // come back.
        auto open = [&]() -> QCoro::Task<> {
            co_await BulkSheet::instance()->openBulkSchedulerTask(scene.root.get(), QStringLiteral("c1"));
            closed = true;
        };
        QCoro::Task<> running = open();
        QTRY_VERIFY(Pages::instance()->currentSheet());
        QObject *sheet = Pages::instance()->currentSheet();
        QCOMPARE(sheet->property("kind").toString(), QStringLiteral("card"));
        auto *content = sheet->property("contentView").value<QQuickItem *>();
        QVERIFY(content);
        // The state behind the open sheet. Files are added to it directly, without the picker, and
        // the sheet has to show what follows from that.
        auto *bulk = content->property("bulk").value<BulkSchedulerState *>();
        QVERIFY(bulk);
        QCOMPARE(content->findChild<QQuickItem *>(QStringLiteral("footerText"))->property("text").toString(),
                 QStringLiteral("Pick files to fill Acme's queue"));

        QList<PickedFile> files{rig.file(QStringLiteral("IMG_4101.jpg")), rig.file(QStringLiteral("IMG_4102.jpg")),
                                rig.file(QStringLiteral("clip_4103.mp4"))};
        fake::await(bulk->addFiles(files));
        QTRY_COMPARE(bulk->tasks()->tasks()[0]->stateName(), QStringLiteral("done"));
        QCOMPARE(bulk->tasks()->tasks()[1]->stateName(), QStringLiteral("uploading"));
        QCOMPARE(content->findChild<QQuickItem *>(QStringLiteral("scheduleButton"))->property("label").toString(),
                 QStringLiteral("Schedule 3"));
        QTRY_COMPARE(int(itemsNamed(content, QStringLiteral("slotText")).size()), 3);
        QStringList slotsShown;
        for (QQuickItem *text : itemsNamed(content, QStringLiteral("slotText")))
            slotsShown.append(text->property("text").toString());
        // Sorted so that the check does not depend on the order in which the rows stand in the
        // item tree.
        slotsShown.sort();
        QCOMPARE(slotsShown, (QStringList{"Today, 17:00", "Tomorrow, 09:00", "Tomorrow, 17:00"}));
        QTest::qWait(450);  // the rows' entrance
        const QByteArray shots = qgetenv("MARROWBY_SHOT_DIR");
        if (!shots.isEmpty())
            scene.window.grabWindow().save(QString::fromUtf8(shots) + QStringLiteral("/bulk-sheet-uploading.png"));

        // Calls the button's own action, so the run starts the way the sheet starts it. The wait
        // that follows is longer than usual because the two slow uploads must finish before the
        // sheet closes.
        content->findChild<QQuickItem *>(QStringLiteral("scheduleButton"))->property("action").value<QJSValue>().call();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 8000);
        QCOMPARE(Feedback::instance()->message(), QStringLiteral("Scheduled 3 posts for Acme"));
        QVERIFY(!Feedback::instance()->error());
        QCOMPARE(rig.created().size(), 3);
    }

    // A sheet closed during the run: the posts are still made, nothing is shown.
    void runGoesOnAfterTheSheetCloses() {
        Rig rig;
        // The delay keeps the uploads running when the sheet is dismissed, so the posts can be
        // made only after the dismissal.
        rig.uploadDelayMs = 60;
        rig.add({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
        QSignalSpy finished(rig.bulk.get(), &BulkSchedulerState::finished);
        QCoro::Task<> run = rig.bulk->scheduleTask();
        rig.bulk->dismiss();
        fake::await(std::move(run));
        // finished carries the notice text, so its absence shows that a dismissed run stays quiet,
        // while the two queued posts show that it did its work.
        QCOMPARE(finished.size(), 0);
        QCOMPARE(rig.created().size(), 2);
    }
};

QTEST_MAIN(TestBulk)
#include "tst_bulk.moc"
