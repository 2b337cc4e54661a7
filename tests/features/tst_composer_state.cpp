/*
 * Drives the composer state against a real SQLite cache and a fake server, checking what a user's
 * choices turn into: outbox rows, cached posts, stored drafts and HTTP requests. Env fills the
 * cache, starts the application state and waits for it to settle; its open() then hands out a
 * composer that has finished opening. Notices listens to the shared Feedback instance so that a
 * test can compare the messages, including their absence. The delays are static members shortened
 * once for the whole run, and the fixed waits in the tests are chosen to be longer than them. Only
 * the last test loads QML.
 */
#include "features/composer/composer.h"
#include "features/composer/composer_rows.h"
#include "features/composer/composer_state.h"

#include "core/widgets/feedback.h"
#include "data/uploads.h"
#include "state/state_fixture.h"
#include "support/fail_on_warnings.h"
#include "ui/kit_harness.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using fake::waitUntil;

namespace {

// The a_ accounts belong to c1 and b_x to c2. The same ids are written out as plain text inside
// the JSON literals further down, so renaming one here means changing those too.
const QString c1 = QStringLiteral("c1");
const QString c2 = QStringLiteral("c2");
const QString ig = QStringLiteral("a_ig");
const QString xa = QStringLiteral("a_x");
const QString old = QStringLiteral("a_old");
const QString southX = QStringLiteral("b_x");

// The slot times make the two clients tell apart: 12:30 in New York is 18:30 in Berlin, or 17:30
// in the weeks when only one of them has changed its clocks, so it never falls on North's 09:00 or
// 18:00.
json clientsJson() {
    json list = json::array();
    list.push_back(
        fake::serverClient(c1, QStringLiteral("North"), false, {QStringLiteral("09:00"), QStringLiteral("18:00")}));
    list.push_back(fake::serverClient(c2, QStringLiteral("South"), false, {QStringLiteral("12:30")},
                                      QStringLiteral("America/New_York")));
    return list;
}

json accountsJson() {
    json list = json::array();
    list.push_back(fake::account(ig, c1, QStringLiteral("instagram"), QStringLiteral("shop")));
    list.push_back(fake::account(xa, c1, QStringLiteral("x"), QStringLiteral("shopx")));
    // This account needs to be reconnected. It still counts among the four loaded accounts and the
    // three chips of c1, but a new post must not select it by default.
    json gone = fake::account(old, c1, QStringLiteral("instagram"), QStringLiteral("old"));
    gone["status"] = "reconnect_required";
    list.push_back(gone);
    list.push_back(fake::account(southX, c2, QStringLiteral("x"), QStringLiteral("southx")));
    return list;
}

// Comparing the dumped text also checks the key order and tells null from a missing key. The
// expected strings are therefore written in the order the code adds the keys, such as client_id
// before caption.
QString dumped(const json &j) { return QString::fromStdString(j.dump()); }

// The notices shown while a test runs.
struct Notices {
    QStringList shown;
    QMetaObject::Connection sub;
    // The lambda keeps a pointer to this object, so a Notices has to stay where it was built.
    // Changes that leave no notice showing are skipped, and errors get an "error: " prefix so that
    // one string comparison covers both the kind and the text.
    Notices() {
        sub = QObject::connect(Feedback::instance(), &Feedback::noticeChanged, [this] {
            if (Feedback::instance()->showing())
                shown.append((Feedback::instance()->error() ? "error: " : "") + Feedback::instance()->message());
        });
    }
    // Feedback outlives the test and the connection has no context object that would end it.
    // Without this, the next notice would append to a destroyed list.
    ~Notices() { QObject::disconnect(sub); }
};

// The application state over a cache with two clients and their accounts.
// Signed out, nothing leaves the outbox; signed in, the fake server serves
// the sync and the test adds what else it answers.
struct Env {
    fake::StateFixture f;
    // Refers to the state that the fixture started; Env does not delete it.
    AppState *state = nullptr;
    // Retries wait here until a test calls fire(), which makes the moment of the second delivery
    // attempt the test's choice and not a matter of timing.
    fake::ManualScheduler retries;

    explicit Env(bool signedIn = false) {
        if (signedIn) {
            // Tokens and server answers have to be in place before start() below, because the sync
            // runs as part of starting up and the wait at the end expects it to finish.
            f.storeTokens();
            f.serveServer(clientsJson(), accountsJson());
        }
        QList<json> clients, accounts;
        for (const json &c : clientsJson())
            clients.append(c);
        for (const json &a : accountsJson())
            accounts.append(a);
        // The cache is filled in both modes, so a signed-out state finds the same two clients and
        // four accounts without any request.
        f.cacheClients(clients);
        f.cacheAccounts(accounts);
        state = &f.start(f.server.url());
        // Installed straight after the start, before a test can submit anything, so that a failed
        // delivery is handed to the manual scheduler.
        state->repoProvider()->setScheduler(retries.scheduler());
        state->activeClientsProvider();
        // The numbers follow clientsJson() and accountsJson() and must change with them. Waiting
        // for the sync to end as well keeps it from replacing rows while a test is already
        // comparing them.
        const bool loaded = waitUntil([&] {
            return state->activeClientsProvider()->count() == 2 && state->accountsProvider()->count() == 4 &&
                   !state->repoProvider()->syncing();
        });
        // A constructor has no result to check, so the failure is reported as a warning, which the
        // guard set in init() turns into a failed test.
        if (!loaded)
            qWarning("clients and accounts did not load");
    }

    // Returns only after opened() has completed, so a stored draft is already applied and a test
    // can compare the caption on the next line. A time passed as the second argument opens the
    // composer on "pick" with that time.
    std::unique_ptr<ComposerState> open(std::optional<Post> editing = std::nullopt,
                                        std::optional<Instant> at = std::nullopt) {
        auto composer = std::make_unique<ComposerState>(state, std::move(editing), at);
        fake::await(composer->opened());
        return composer;
    }
    // The rows come back in the order they are sent, which submitPlan relies on when it compares
    // the whole list.
    QList<OutboxData> outbox() { return fake::await(f.db->pendingOps()); }
    std::optional<json> cached(const QString &id) { return fake::await(f.db->getEntity(id)); }
    QList<json> cachedPosts() { return fake::await(f.db->readKind(QStringLiteral("post"))); }
    // Asks the repository afresh instead of reading the composer, which gives an independent value
    // to compare with. An unknown client gives nothing, and two empty optionals compare equal, so
    // the tests also require that a slot is present.
    std::optional<Instant> slotOf(const QString &clientId) {
        for (const Client &c : state->clientsProvider()->items())
            if (c.id == clientId)
                return fake::await(state->repoProvider()->nextFreeSlot(c));
        return std::nullopt;
    }
};

// A post of c1 with X as its single target, so it can be submitted without media. Its version 3 is
// what submitPlan expects back as base_version.
Post editedPost(const QString &status, std::optional<Instant> scheduledAt) {
    json p = fake::serverPost(QStringLiteral("p1"), c1, status, 3, scheduledAt, Instant::now().plusSeconds(-86400),
                              QStringLiteral("Old caption"));
    json target = json::object();
    target["id"] = "t1";
    target["account_id"] = xa.toStdString();
    target["caption_override"] = nullptr;
    target["options"] = json::object();
    target["status"] = "pending";
    p["targets"].push_back(target);
    return Post::fromJson(p);
}

// The item always belongs to c1. Its 1080 by 1350 pixels are a ratio of 4:5, the same crop that a
// newly added item reports in the tests.
MediaItem libraryItem(const QString &id, const QString &kind = QStringLiteral("image")) {
    MediaItem m;
    m.id = id;
    m.clientId = c1;
    m.kind = kind;
    m.filename = id + QStringLiteral(".jpg");
    m.storageKey = QStringLiteral("k/") + id;
    m.width = 1080;
    m.height = 1350;
    return m;
}

// Builds an answer with one X target. An empty argument leaves that issue out, so the same helper
// can give a blocking issue, a warning, both or neither.
json previewAnswer(const QString &blocking, const QString &warning) {
    json issues = json::array();
    // The comma operator keeps both steps under the one condition. The message is assigned after
    // parsing, so quotes in it cannot break the JSON.
    if (!blocking.isEmpty())
        issues.push_back(json::parse(R"({"blocking": true})")), issues.back()["message"] = blocking.toStdString();
    if (!warning.isEmpty())
        issues.push_back(json::parse(R"({"blocking": false})")), issues.back()["message"] = warning.toStdString();
    json target = json::parse(R"({"account_id": "a_x", "platform": "x", "handle": "shopx", "char_count": 5,
                                  "char_limit": 280, "estimated_cost_usd": 0.2})");
    target["issues"] = issues;
    // The "confirmation" field is required: the preview test removes exactly this key to get an
    // answer that fails to parse.
    json answer = json::parse(R"({"ok": true, "confirmation": "Posting to 1 account", "estimated_cost_usd": 0.2})");
    answer["targets"] = json::array({target});
    return answer;
}

// Writes 2048 bytes of the letter x whatever the name is, so a .jpg and a .txt made here differ in
// their names alone. The file is flushed and closed when the QFile goes out of scope, and it lasts
// as long as the directory object.
QString tempFile(QTemporaryDir &dir, const QString &name) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(2048, 'x'));
    return file.fileName();
}

// Follows the "k/" plus id pattern of libraryItem(), with the id as the part that a test can
// recognise afterwards.
json mediaAnswer(const QString &id) {
    json m = json::parse(R"({"client_id": "c1", "kind": "image", "filename": "a.jpg", "thumb_key": null,
                             "width": 10, "height": 10})");
    m["id"] = id.toStdString();
    m["storage_key"] = ("k/" + id).toStdString();
    return m;
}

}  // namespace

// Has to stand at global scope, outside the unnamed namespace, because the macro specialises a Qt
// template.
Q_DECLARE_METATYPE(std::optional<Instant>)

class TestComposerState : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, while initTestCase() below
    // runs once before all of them, whatever their order here.
    void init() { fake::failOnWarnings(); }
    void initTestCase() {
        Feedback::instance()->attachHost();
        // Both close delays are shortened, so the tests do not depend on which of the two applies
        // on the machine they run on.
        ComposerState::closeDelay = std::chrono::milliseconds(5);
        ComposerState::reducedCloseDelay = std::chrono::milliseconds(5);
        ComposerMedia::uploadPollInterval = std::chrono::milliseconds(10);
        // Long enough to gather a run of changes into one request, and well under the 150 ms that
        // the preview test waits before it claims that nothing was sent. Raising it means raising
        // those waits too.
        ComposerState::previewDelay = std::chrono::milliseconds(60);
    }

    void openingANewPost();
    void openingAnEditedPost();
    void submitPlan_data();
    void submitPlan();
    void draftSurvivesEscape();
    void draftsNotOffered();
    void restoredDraftOfAnotherClientShowsItsSlot();
    void snapshotRestoresTheSameState();
    void queuedPostReachesTheServerOnceItIsUp();
    void previewRequestAndAnswer();
    void uploadsBlockTheSubmitUntilDone();
    void mediaStrip();
    void changingTheClient();
    void keys();
    void entryPoint();
};

// Opens the composer from four starting points: nothing selected, a selected client with a given
// time, accounts that are still loading, and no client at all. The inner scopes destroy one
// composer before the next one opens.
void TestComposerState::openingANewPost() {
    Env env;
    {
        // No selection: the first active client (by name) and its usable accounts, in platform-handle order.
        auto composer = env.open();
        QCOMPARE(composer->clientId(), c1);
        // The account that needs reconnecting is left out of the selection, although the chip list
        // further down still has three rows for this client.
        QCOMPARE(composer->selectedAccountIds(), (QStringList{ig, xa}));
        QCOMPARE(composer->when()->choice(), ComposerWhen::queue);
        QCOMPARE(composer->when()->queueSlotInstant(), env.slotOf(c1));
        QVERIFY(composer->when()->hasQueueSlot());
        QVERIFY(composer->canChangeClient());
        QCOMPARE(composer->accountChips()->rowCount(), 3);
        // The prefix is 16 characters long including the final space. What follows depends on the
        // clock, so it is not compared.
        QCOMPARE(composer->when()->description().left(16), QStringLiteral("Next free slot: "));
        // Opening asks for no preview and saves no draft.
        QVERIFY(!composer->previewPending());
        QVERIFY(!composer->draftSavePending());
    }
    {
        // The selection lives in the application state, not in the composer, so it has to be made
        // before the next one opens.
        env.state->selectedClientIdProvider()->select(std::optional<QString>(c2));
        const Instant at = Instant::now().plusSeconds(7200);
        auto composer = env.open(std::nullopt, at);
        QCOMPARE(composer->clientId(), c2);
        QCOMPARE(composer->selectedAccountIds(), QStringList{southX});
        QCOMPARE(composer->when()->choice(), ComposerWhen::pick);
        QCOMPARE(composer->when()->pickedInstant(), std::optional<Instant>(at));
        QCOMPARE(composer->zone(), QStringLiteral("America/New_York"));
    }

    // Opened before the cached accounts have loaded, it selects them once they do.
    {
        // Uses a bare fixture because Env waits for the accounts, and this case needs them still
        // missing.
        fake::StateFixture late;
        QList<json> clients, accounts;
        for (const json &c : clientsJson())
            clients.append(c);
        for (const json &a : accountsJson())
            accounts.append(a);
        late.cacheClients(clients);
        late.cacheAccounts(accounts);
        // Made beside the first one on purpose, which start-up never does.
        QTest::ignoreMessage(QtWarningMsg, "A second application state replaces the first");
        AppState &state = late.start(QString());
        // Waits for the clients alone. The accounts provider is left untouched until the composer
        // exists, so its value is still missing in the check below.
        QVERIFY(waitUntil([&] { return state.activeClientsProvider()->count() == 2; }));
        // Built directly and not through open(), because waiting for opened() runs the event loop
        // and could let the accounts load before the check.
        ComposerState composer(&state, std::nullopt, std::nullopt);
        QVERIFY(!state.accountsProvider()->hasValue());
        QVERIFY(waitUntil([&] { return composer.selectedAccountIds() == QStringList{ig, xa}; }));
        QCOMPARE(composer.accountChips()->rowCount(), 3);
        // Filling in the default accounts late is not a change by the user, so it must not store a
        // draft.
        QVERIFY(!composer.draftSavePending());
    }

    // Without any active client nothing can be added, timed or submitted.
    fake::StateFixture empty;
    AppState &state = empty.start(QString());
    // A list that has loaded and is empty differs from one that is still loading. Without this
    // wait the checks below would pass merely because nothing had arrived yet.
    QVERIFY(waitUntil([&] { return state.clientsProvider()->hasValue(); }));
    ComposerState composer(&state, std::nullopt, std::nullopt);
    QVERIFY(!composer.hasClient());
    QVERIFY(composer.selectedAccountIds().isEmpty());
    // Compared as a whole list, so the order counts too: the missing client comes before the
    // missing account.
    QCOMPARE(composer.localIssues(), (QStringList{"Choose a client.", "Choose at least one account."}));
    QSignalSpy timeSheet(composer.when(), &ComposerSchedule::timeSheetRequested);
    // Without a client the choice of "pick" must not open the time sheet, the added item must be
    // dropped, and the submit must end without leaving the busy flag set.
    composer.when()->choose(ComposerWhen::pick);
    composer.media()->addLibraryItems({libraryItem(QStringLiteral("m1"))});
    fake::await(composer.submitTask());
    QCOMPARE(timeSheet.count(), 0);
    QCOMPARE(composer.media()->attachmentCount(), 0);
    QVERIFY(!composer.busy());
    QVERIFY(fake::await(empty.db->pendingOps()).isEmpty());
}

// Covers how a server post is turned back into composer state: targets become the selection, their
// options become one shared thread and the format of the account, and the status decides the time
// choice.
void TestComposerState::openingAnEditedPost() {
    Env env;
    json p = fake::serverPost(QStringLiteral("p9"), c1, QStringLiteral("draft"), 2, std::nullopt, Instant::now(),
                              QStringLiteral("Edit me"));
    // Two X targets carry the same thread; the Instagram one a format and an empty caption of its own.
    p["targets"] = json::parse(R"([
        {"id": "t1", "account_id": "a_x", "caption_override": null, "options": {"thread": ["two", 3]}},
        {"id": "t2", "account_id": "a_ig", "caption_override": "", "options": {"ig_format": "story"}},
        {"id": "t3", "account_id": "b_x", "caption_override": null, "options": {"thread": ["two", 3]}}])");
    // The crop and the item are given in the server's nested form; the composer must count this as
    // one ready attachment without uploading anything.
    p["media"] = json::parse(R"([{"media_id": "m1", "position": 0, "crop": "1:1",
                                  "item": {"kind": "image", "storage_key": "k/m1"}}])");
    auto composer = env.open(Post::fromJson(p));
    QVERIFY(composer->editing());
    QCOMPARE(composer->caption(), QStringLiteral("Edit me"));
    // The order of the targets is kept, not the sorted order a new post gets. b_x stays selected
    // even though it belongs to the other client, since the post already targets it.
    QCOMPARE(composer->selectedAccountIds(), (QStringList{xa, ig, southX}));
    // Two targets each carry the thread ["two", 3], and the composer has one thread for all, so
    // the result is 2 parts and not 4.
    QCOMPARE(composer->threadCount(), 2);
    // The number 3 in the stored thread must come out as the text "3". The role is given by
    // number, so this line depends on the order of the roles in the rows model.
    QCOMPARE(composer->threadParts()->data(composer->threadParts()->index(1, 0), Qt::UserRole + 3).toString(),
             QStringLiteral("3"));
    QVERIFY(composer->overridesExpanded());
    QCOMPARE(composer->when()->choice(), ComposerWhen::draft);
    QVERIFY(!composer->canChangeClient());
    // Row 1 is Instagram because the rows follow the targets.
    const QVariantMap igRow = static_cast<ComposerRows *>(composer->targets())->get(1);
    // An empty caption override is still an override, meaning a post without text, while null
    // means that the main caption is used. Testing the text for emptiness would lose that
    // difference.
    QCOMPARE(igRow.value("hasOverride").toBool(), true);
    QCOMPARE(igRow.value("overrideText").toString(), QString());
    QCOMPARE(igRow.value("igFormat").toString(), QStringLiteral("story"));
    QCOMPARE(composer->media()->readyMedia().size(), 1);
    QCOMPARE(composer->snapshot()["thread"].size(), 2u);

    const Instant at = Instant::now().plusSeconds(86400);
    // A scheduled post opens on "pick" with its own time, not on "queue", so that saving it
    // unchanged does not look like a request for another slot.
    auto scheduled = env.open(editedPost(QStringLiteral("scheduled"), at));
    QCOMPARE(scheduled->when()->choice(), ComposerWhen::pick);
    QCOMPARE(scheduled->when()->pickedInstant(), std::optional<Instant>(at));
    QCOMPARE(scheduled->primaryLabel(), QStringLiteral("Save"));
}

// Qt Test calls this for the rows of submitPlan(). The "ops" column lists the outbox rows in
// order, in a short form built by that test: a create carries its action, ":at" marks an update
// that contains a time, and ":picked" or ":slot" tells which time a schedule row holds.
void TestComposerState::submitPlan_data() {
    QTest::addColumn<QString>("status");  // of the edited post; "" for a new post
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("asDraft");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("cachedStatus");
    QTest::addColumn<QString>("overlay");

    QTest::newRow("new, queue") << ""
                                << "queue" << false << QStringList{"create:schedule"} << "scheduled"
                                << "Scheduled";
    QTest::newRow("new, pick") << ""
                               << "pick" << false << QStringList{"create:schedule"} << "scheduled"
                               << "Scheduled";
    // The cached status is "scheduled" although the overlay says "Publishing": the post is not yet
    // published while its row waits in the outbox.
    QTest::newRow("new, now") << ""
                              << "now" << false << QStringList{"create:publish_now"} << "scheduled"
                              << "Publishing";
    QTest::newRow("new, draft") << ""
                                << "draft" << false << QStringList{"create:draft"} << "draft"
                                << "Saved";
    // The header button wins over the time choice, so the picked time must not reach the request.
    QTest::newRow("new, header Draft over pick") << ""
                                                 << "pick" << true << QStringList{"create:draft"} << "draft"
                                                 << "Saved";
    // A post that already has a time keeps it when "queue" is chosen, so there is an update
    // without ":at" and no schedule row.
    QTest::newRow("scheduled, queue keeps its time") << "scheduled"
                                                     << "queue" << false << QStringList{"update"} << "scheduled"
                                                     << "Scheduled";
    // Here the update alone moves the post, while a draft or a failed post with the same choice
    // needs a schedule row after it.
    QTest::newRow("scheduled, pick moves it by the update")
        << "scheduled"
        << "pick" << false << QStringList{"update:at"} << "scheduled"
        << "Scheduled";
    QTest::newRow("scheduled, now") << "scheduled"
                                    << "now" << false << QStringList{"update", "publish_now"} << "scheduled"
                                    << "Publishing";
    // The edit goes first and the status change second, so the text is saved as well as the post
    // taken off the schedule.
    QTest::newRow("scheduled, draft") << "scheduled"
                                      << "draft" << false << QStringList{"update", "unschedule"} << "draft"
                                      << "Saved";
    QTest::newRow("scheduled, header Draft") << "scheduled"
                                             << "queue" << true << QStringList{"update", "unschedule"} << "draft"
                                             << "Saved";
    // The post is a draft already, so no unschedule row may follow the update.
    QTest::newRow("draft, draft") << "draft"
                                  << "draft" << false << QStringList{"update"} << "draft"
                                  << "Saved";
    QTest::newRow("draft, pick") << "draft"
                                 << "pick" << false << QStringList{"update:at", "schedule:picked"} << "scheduled"
                                 << "Scheduled";
    QTest::newRow("draft, now") << "draft"
                                << "now" << false << QStringList{"update", "publish_now"} << "scheduled"
                                << "Publishing";
    // Unlike a scheduled post, a failed one does not keep its old time: "queue" gives it the next
    // free slot.
    QTest::newRow("failed, queue") << "failed"
                                   << "queue" << false << QStringList{"update", "schedule:slot"} << "scheduled"
                                   << "Scheduled";
    QTest::newRow("failed, pick") << "failed"
                                  << "pick" << false << QStringList{"update:at", "schedule:picked"} << "scheduled"
                                  << "Scheduled";
}

// Submits one combination of status and time choice, then compares three results: what the user
// sees, what waits in the outbox, and what the cache shows in the meantime. Env is signed out, so
// the rows stay in the outbox to be read.
void TestComposerState::submitPlan() {
    QFETCH(QString, status);
    QFETCH(QString, when);
    QFETCH(bool, asDraft);
    QFETCH(QStringList, ops);
    QFETCH(QString, cachedStatus);
    QFETCH(QString, overlay);

    Env env;
    // Cuts the current time to the full minute and adds 1440 minutes, so 10:15:42 today gives
    // 10:15:00 tomorrow in UTC. The same value can then be compared as formatted text.
    const Instant picked = Instant::fromMillis((Instant::now().millis() / 60000 + 24 * 60) * 60000);
    std::optional<Post> editing;
    if (!status.isEmpty()) {
        // The post's own time is one day after the picked one, so a test can tell a kept time from
        // a moved one. A draft has none.
        editing =
            editedPost(status, status == QLatin1String("draft") ? std::nullopt
                                                                : std::optional<Instant>(picked.plusSeconds(86400)));
        // The edited post must be in the cache too, as it would be in use. The check at the end
        // then proves that the edit replaced this row and did not add a second one.
        env.f.cachePosts({editing->toJson()});
    }
    auto composer = env.open(editing);
    composer->setCaption(editing ? QStringLiteral("Edited") : QStringLiteral("Fresh"));
    if (!editing)
        composer->toggleAccount(ig);  // Instagram would need media; X alone needs none
    // The time is set before the choice is made, so that "pick" already has a time when it becomes
    // active.
    if (when == QLatin1String("pick"))
        composer->when()->setPickedInstant(picked);
    composer->when()->choose(when);
    QSignalSpy closed(composer.get(), &ComposerState::closeRequested);
    // Confirms that a save is waiting at this point; otherwise the check after the submit that
    // none is pending would prove nothing.
    QVERIFY(composer->draftSavePending());

    fake::await(composer->submitTask(asDraft));
    QVERIFY(composer->done());
    QCOMPARE(composer->doneLabel(), overlay);
    // The overlay is up as soon as the submit returns, while the request to close comes after the
    // close delay, so this one needs to be waited for.
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!composer->busy());
    // The submitted post is not offered again: the pending save was dropped and the draft cleared.
    QVERIFY(!composer->draftSavePending());
    // Leaves time for a late write to show up before the stored row is looked for. A new post uses
    // the key "composer:new", an edited one its own id.
    QTest::qWait(20);
    QCOMPARE(env.f.kv(editing ? QStringLiteral("composer:p1") : QStringLiteral("composer:new")), std::nullopt);

    // Rebuilds the short form used in the "ops" column from the stored rows and checks the bodies
    // on the way.
    QStringList seen;
    for (const OutboxData &row : env.outbox()) {
        const json payload = json::parse(row.payload.toStdString());
        // Rows whose payload has no body read as an empty object, so the lookups below need no
        // special case.
        const json body = payload.value("body", json::object());
        QString op = row.op;
        if (row.op == QLatin1String("create")) {
            op += ":" + QString::fromStdString(body["action"].get<std::string>());
            // The queue finds the slot itself; a pick carries its time; now and drafts none of them.
            const json expectedAt =
                when == QLatin1String("pick") && !asDraft ? json(models::formatInstant(picked).toStdString())
                : when == QLatin1String("queue") && !asDraft
                    ? json(models::formatInstant(*composer->when()->queueSlotInstant()).toStdString())
                    : json(nullptr);
            // The time is left unchecked for publish_now, where the action alone decides.
            if (body["action"] != "publish_now")
                QCOMPARE(dumped(body["scheduled_at"]), dumped(expectedAt));
            // Instagram was switched off above, so X is the one target, with null for no override
            // and an empty object for no options.
            QCOMPARE(dumped(body["targets"]),
                     QStringLiteral(R"([{"account_id":"a_x","caption_override":null,"options":{}}])"));
            QCOMPARE(QString::fromStdString(body["caption"].get<std::string>()), QStringLiteral("Fresh"));
        } else if (row.op == QLatin1String("update")) {
            QCOMPARE(payload["base_version"].get<int>(), 3);
            QCOMPARE(QString::fromStdString(body["caption"].get<std::string>()), QStringLiteral("Edited"));
            // The body holds this key only when the update moves the post. Its presence alone is
            // what adds ":at".
            if (body.contains("scheduled_at")) {
                op += ":at";
                QCOMPARE(dumped(body["scheduled_at"]), dumped(json(models::formatInstant(picked).toStdString())));
            }
        } else if (row.op == QLatin1String("schedule")) {
            // An unexpected time is appended as it is, so that a failing comparison shows the
            // value instead of just a missing label.
            const QString at = QString::fromStdString(body["scheduled_at"].get<std::string>());
            op += at == models::formatInstant(picked)                                  ? ":picked"
                  : at == models::formatInstant(*composer->when()->queueSlotInstant()) ? ":slot"
                                                                                       : ":" + at;
        }
        seen.append(op);
    }
    QCOMPARE(seen, ops);

    // The cache holds the edit with the new status, not the post as it was opened.
    const QList<json> posts = env.cachedPosts();
    QCOMPARE(posts.size(), 1);
    const Post cached = Post::fromJson(posts.first());
    QCOMPARE(cached.status, cachedStatus);
    QCOMPARE(cached.caption, editing ? QStringLiteral("Edited") : QStringLiteral("Fresh"));
    // The post stays marked as pending while its rows have not been delivered.
    QVERIFY(cached.pending);
}

// Follows an unsent post from typing through Escape and the cache file to the next opening.
void TestComposerState::draftSurvivesEscape() {
    Env env;
    Notices notices;
    {
        auto composer = env.open();
        QSignalSpy closed(composer.get(), &ComposerState::closeRequested);
        composer->setCaption(QStringLiteral("H"));
        composer->setCaption(QStringLiteral("He"));
        QTest::qWait(100);
        // The result tells that the key was used. Escape both asks to close and keeps the text,
        // and the notice tells the user so.
        QVERIFY(composer->handleKey(Qt::Key_Escape, Qt::NoModifier));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(notices.shown.last(),
                 QStringLiteral("Kept as an unsent post. It will be here when you open New Post again."));
    }
    // In the cache file itself, read through a connection of its own.
    QVERIFY(waitUntil([&] { return env.f.kv(QStringLiteral("composer:new")).has_value(); }));
    {
        // A second connection sees only what has been committed to the file, so this proves that
        // the draft would survive a restart.
        AppDb other(env.f.dir.filePath(QStringLiteral("cache.sqlite")));
        const std::optional<QString> row = fake::await(other.getKv(QStringLiteral("composer:new")));
        QVERIFY(row);
        QCOMPARE(QString::fromStdString(json::parse(row->toStdString())["caption"].get<std::string>()),
                 QStringLiteral("He"));
    }

    notices.shown.clear();
    auto again = env.open();
    // The later of the two captions must win, so "He" and not "H".
    QCOMPARE(again->caption(), QStringLiteral("He"));
    QVERIFY(again->restoredDraft());
    QCOMPARE(notices.shown, QStringList{QStringLiteral("Restored your unsent post")});
    // The restore itself neither saves nor asks for a preview; the next change does both.
    QVERIFY(!again->draftSavePending());
    QVERIFY(!again->previewPending());
    again->setCaption(QStringLiteral("Hey"));
    QVERIFY(again->draftSavePending());
    // The save is delayed, so the row is polled. The search includes the quotation marks in order
    // to match the whole caption and not a part of a longer one.
    QVERIFY(waitUntil([&] {
        const std::optional<QString> row = env.f.kv(QStringLiteral("composer:new"));
        return row && row->contains(QLatin1String("\"Hey\""));
    }));

    // An edited post closes without a notice and keeps its draft under its own key.
    notices.shown.clear();
    auto edited = env.open(editedPost(QStringLiteral("draft"), std::nullopt));
    edited->setCaption(QStringLiteral("Changed"));
    edited->close();
    QVERIFY(notices.shown.isEmpty());
}

// Three stored drafts that must be passed over in silence: one without real content, one of the
// wrong shape, and one that is not JSON.
void TestComposerState::draftsNotOffered() {
    Env env;
    Notices notices;
    // Accounts and thread parts alone are no unsent post.
    env.f.setKv(QStringLiteral("composer:new"),
                QStringLiteral(R"({"caption": "", "accounts": ["b_x"], "thread": ["two"], "media": []})"));
    auto composer = env.open();
    // The stored row names b_x. Getting the default accounts of c1 shows that the draft was
    // ignored as a whole and not just its caption.
    QCOMPARE(composer->selectedAccountIds(), (QStringList{ig, xa}));
    QCOMPARE(composer->threadCount(), 0);

    // A damaged draft loads as none.
    env.f.setKv(QStringLiteral("composer:new"), QStringLiteral(R"({"caption": "Hi", "accounts": {"a": 1}})"));
    // Here accounts is an object where a list belongs. The caption "Hi" is readable, but a draft
    // is taken completely or not at all.
    auto damaged = env.open();
    QCOMPARE(damaged->caption(), QString());
    env.f.setKv(QStringLiteral("composer:new"), QStringLiteral("{not json"));
    auto broken = env.open();
    QCOMPARE(broken->caption(), QString());
    // Covers all three openings: none of them may announce a restored post.
    QVERIFY(notices.shown.isEmpty());
}

// The draft names c2 while a new post would default to c1, so the client, accounts and slot all
// have to follow the draft.
void TestComposerState::restoredDraftOfAnotherClientShowsItsSlot() {
    Env env;
    env.f.setKv(
        QStringLiteral("composer:new"),
        QStringLiteral(R"({"client_id": "c2", "caption": "South side", "accounts": ["b_x"], "when": "queue"})"));
    auto composer = env.open();
    QCOMPARE(composer->clientId(), c2);
    QCOMPARE(composer->caption(), QStringLiteral("South side"));
    // Opening may be complete before the slot of the draft's client has been looked up, so this
    // has to be waited for.
    QVERIFY(waitUntil([&] { return composer->when()->hasQueueSlot(); }));
    QCOMPARE(composer->when()->queueSlotInstant(), env.slotOf(c2));
    // Rules out that the slot of the default client was left standing after the draft changed the
    // client.
    QVERIFY(composer->when()->queueSlotInstant() != env.slotOf(c1));
    QCOMPARE(composer->selectedAccountIds(), QStringList{southX});
    QCOMPARE(composer->accountChips()->rowCount(), 1);
}

// Sets values that a careless round trip would change, such as outer spaces, an empty part, a
// changed order and a time with seconds, then compares the snapshot before and after.
void TestComposerState::snapshotRestoresTheSameState() {
    Env env;
    json saved;
    {
        auto composer = env.open();
        composer->setCaption(QStringLiteral("Spring  "));
        // Taking the account out and adding it again moves it to the end, so the order becomes
        // a_x, a_ig and differs from the default.
        composer->toggleAccount(ig);
        composer->toggleAccount(ig);  // now last in the selection
        composer->addOverride(xa);
        composer->setOverrideText(xa, QStringLiteral("For X"));
        composer->setIgFormat(ig, QStringLiteral("reel"));
        composer->addThreadPart();
        composer->addThreadPart();
        // The first part stays empty on purpose. The draft keeps empty parts and outer spaces as
        // typed, while the requests sent to the server carry the trimmed text.
        composer->setThreadPart(1, QStringLiteral(" three "));
        composer->media()->addLibraryItems(
            {libraryItem(QStringLiteral("m1")), libraryItem(QStringLiteral("m2"), "video")});
        // One step from the default 4:5 leads to 9:16, which is checked below.
        composer->media()->cycleCrop(0);
        // The seconds and the smallest part are not zero, so storing the time by the minute would
        // show up as a difference.
        composer->when()->setPickedInstant(Instant::fromUtc(2030, 1, 2, 3, 4, 5, 6));
        composer->when()->choose(ComposerWhen::pick);
        saved = composer->snapshot();
        QCOMPARE(dumped(saved["accounts"]), QStringLiteral(R"(["a_x","a_ig"])"));
        QCOMPARE(dumped(saved["thread"]), QStringLiteral(R"([""," three "])"));
        QCOMPARE(dumped(saved["media"][0]["crop"]), QStringLiteral(R"("9:16")"));
        // The composer is destroyed without close(), so the delayed save has to write the row
        // first. That delay is not shortened in initTestCase(), hence the longer wait.
        QTest::qWait(450);
    }
    auto restored = env.open();
    QVERIFY(restored->restoredDraft());
    QCOMPARE(dumped(restored->snapshot()), dumped(saved));
    QVERIFY(restored->overridesExpanded());
    QCOMPARE(restored->textFor(xa), QStringLiteral("For X"));
}

// Follows one post through a failed delivery and a retry: it has to be visible locally at once and
// reach the server exactly once, unchanged.
void TestComposerState::queuedPostReachesTheServerOnceItIsUp() {
    Env env(true);
    QList<json> bodies;
    // The answer repeats the id, time and caption of the request, so the server's copy matches the
    // local post. The handler also records each body, which shows when and how often the server
    // was reached.
    env.f.server.on("POST", QStringLiteral("/api/posts"), [&](const fake::Request &request) {
        const json body = request.jsonBody();
        bodies.append(body);
        json post =
            fake::serverPost(QString::fromStdString(body["id"].get<std::string>()), c1, QStringLiteral("scheduled"), 1,
                             models::parseInstant(QString::fromStdString(body["scheduled_at"].get<std::string>())),
                             Instant::now(), QString::fromStdString(body["caption"].get<std::string>()));
        return fake::Response::ofJson(201, post);
    });
    auto composer = env.open();
    composer->toggleAccount(ig);
    composer->setCaption(QStringLiteral("Offline first"));
    composer->addThreadPart();
    composer->setThreadPart(0, QStringLiteral(" part two "));
    // Read before the submit, so that the cached post and the later request can both be compared
    // with the slot that was free at that time.
    const std::optional<Instant> slot = env.slotOf(c1);
    QVERIFY(slot);
    // Closed after the first sync but before the submit, so the first attempt to deliver must
    // fail.
    env.f.server.close();

    fake::await(composer->submitTask());
    // At once: the post is in the cache, pending, and its create waits in the outbox.
    const QList<json> posts = env.cachedPosts();
    QCOMPARE(posts.size(), 1);
    const Post post = Post::fromJson(posts.first());
    QVERIFY(post.pending);
    QCOMPARE(post.status, QStringLiteral("scheduled"));
    QCOMPARE(post.scheduledAt, slot);
    QCOMPARE(env.outbox().size(), 1);
    // The state goes offline only after an attempt has failed, which is what puts a retry into the
    // manual scheduler.
    QVERIFY(waitUntil([&] { return !env.state->repoProvider()->online(); }));
    QVERIFY(bodies.isEmpty());

    QVERIFY(env.f.server.relisten());
    // The result must be true: it shows that a retry was really waiting. The empty outbox below
    // then confirms that the server's answer was accepted.
    QVERIFY(env.retries.fire());
    QVERIFY(waitUntil([&] { return bodies.size() == 1 && env.outbox().isEmpty(); }));
    // The id is the one made locally, the thread part has lost its outer spaces, and Instagram is
    // missing because it was switched off. The text comparison also needs these keys in this
    // order.
    json expected = json::object();
    expected["id"] = post.id.toStdString();
    expected["client_id"] = "c1";
    expected["caption"] = "Offline first";
    expected["targets"] = json::parse(R"([{"account_id": "a_x", "caption_override": null,
                                           "options": {"thread": ["part two"]}}])");
    expected["media"] = json::array();
    expected["scheduled_at"] = models::formatInstant(*slot).toStdString();
    expected["timezone"] = "Europe/Berlin";
    expected["action"] = "schedule";
    QCOMPARE(dumped(bodies.first()), dumped(expected));
}

// Follows the preview through its states: none, answered, stale after a change, dropped after an
// error, and kept after a malformed answer. The request count tells which caption led to which
// answer.
void TestComposerState::previewRequestAndAnswer() {
    Env env(true);
    json answer = previewAnswer(QStringLiteral("Too long for X"), QStringLiteral("Links cost more"));
    int status = 200;
    // The status and the answer are captured by reference, so changing them later changes the next
    // reply without a new handler.
    env.f.server.on("POST", QStringLiteral("/api/posts/preview"), [&](const fake::Request &) {
        return status == 200 ? fake::Response::ofJson(200, answer) : fake::Response::error(status, "busy", "Busy");
    });
    Notices notices;
    auto composer = env.open();
    // Longer than the 60 ms preview delay, so a count of 0 means that opening sends nothing.
    QTest::qWait(150);
    QCOMPARE(env.f.server.countOf("POST", QStringLiteral("/api/posts/preview")), 0);

    // The changes up to the added item follow each other without waiting, so they fall within one
    // delay and must lead to a single request.
    composer->setCaption(QStringLiteral("Main"));
    composer->addOverride(xa);
    composer->setOverrideText(xa, QStringLiteral("Own"));
    composer->setIgFormat(ig, QStringLiteral("reel"));
    composer->addThreadPart();
    composer->setThreadPart(0, QStringLiteral(" two "));
    composer->media()->addLibraryItems({libraryItem(QStringLiteral("m1"))});
    QVERIFY(composer->previewStale());
    QVERIFY(waitUntil([&] { return composer->hasServerPreview(); }));
    const QList<fake::Request> sent = env.f.server.requestsTo("POST", QStringLiteral("/api/posts/preview"));
    QCOMPARE(sent.size(), 1);  // one request after the run of changes
    // The options go to the platform they belong to: the format to Instagram and the thread,
    // trimmed, to X. The override is sent for X alone, and the item gets the default crop 4:5.
    QCOMPARE(dumped(sent.first().jsonBody()),
             QStringLiteral(R"({"client_id":"c1","caption":"Main","targets":[)"
                            R"({"account_id":"a_ig","caption_override":null,"options":{"ig_format":"reel"}},)"
                            R"({"account_id":"a_x","caption_override":"Own","options":{"thread":["two"]}}],)"
                            R"("media":[{"media_id":"m1","crop":"4:5"}]})"));

    QCOMPARE(composer->serverIssues(), QStringList{QStringLiteral("@shopx: Too long for X")});
    QCOMPARE(composer->messageLine(), QStringLiteral("@shopx: Too long for X"));
    // Nothing is wrong locally here, so it is the server's blocking issue that stops the submit
    // and appears as an error.
    fake::await(composer->submitTask());
    QCOMPARE(notices.shown.last(), QStringLiteral("error: @shopx: Too long for X"));
    QVERIFY(env.outbox().isEmpty());

    // Right after a change the server's issues step aside; its warnings and cost stay.
    composer->setCaption(QStringLiteral("Main!"));
    QVERIFY(composer->serverIssues().isEmpty());
    QCOMPARE(composer->warnings(), QStringList{QStringLiteral("Links cost more")});
    QCOMPARE(composer->estimatedCost(), 0.2);

    // A failed request drops the held preview without a word.
    status = 503;
    // The request for "Main!" was still waiting for its delay when the status changed, so it
    // becomes the second one and gets the 503.
    QVERIFY(waitUntil([&] { return !composer->hasServerPreview(); }));
    QVERIFY(composer->previewStale());
    QVERIFY(composer->warnings().isEmpty());

    // A malformed answer goes on to the guard and changes nothing.
    status = 200;
    // The third request succeeds again, which puts a preview in place that the malformed answer
    // must not remove.
    composer->setCaption(QStringLiteral("Main?"));
    QVERIFY(waitUntil([&] { return composer->hasServerPreview(); }));
    answer.erase("confirmation");
    composer->setCaption(QStringLiteral("Main."));
    // Has to be announced before the warning appears, or the guard from init() would fail the
    // test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Uncaught: ")));
    // The captions "Main", "Main!", "Main?" and "Main." make four requests. The count rises when a
    // request arrives, so the short wait after it leaves time for the answer to be handled.
    QVERIFY(waitUntil([&] { return env.f.server.countOf("POST", QStringLiteral("/api/posts/preview")) == 4; }));
    QTest::qWait(50);
    QVERIFY(composer->hasServerPreview());
    // The preview still held belongs to "Main?", not to the current caption, so it must count as
    // stale.
    QVERIFY(composer->previewStale());

    // No request without an account; the held cost stays.
    composer->toggleAccount(ig);
    composer->toggleAccount(xa);
    QTest::qWait(150);
    QCOMPARE(env.f.server.countOf("POST", QStringLiteral("/api/posts/preview")), 4);
    QCOMPARE(composer->estimatedCost(), 0.2);
    // The one notice is from the blocked submit. Neither the 503 nor the malformed answer may add
    // another.
    QVERIFY(notices.shown.size() == 1);
}

void TestComposerState::uploadsBlockTheSubmitUntilDone() {
    Env env(true);
    // Replaces the uploader's wait with one that returns at once, so waiting between its steps
    // takes no test time.
    env.state->uploadsProvider()->setWait([](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
    QString mode = QStringLiteral("stall");
    // The mode is read when a request arrives, so setting it before an upload or a retry decides
    // how that one ends.
    env.f.server.on("POST", QStringLiteral("/api/clients/c1/media"), [&](const fake::Request &) {
        if (mode == QLatin1String("stall"))
            return fake::Response::stalled();
        if (mode == QLatin1String("fail"))
            return fake::Response::error(400, "too_big", "That file is too big.");
        return fake::Response::ofJson(201, mediaAnswer(QStringLiteral("m7")));
    });
    QTemporaryDir files;
    Notices notices;
    auto composer = env.open();
    composer->setCaption(QStringLiteral("With a photo"));
    // Both files have the same content, so it is the name that decides which of them is taken.
    composer->media()->addFiles({{QStringLiteral("a.jpg"), std::nullopt, tempFile(files, "a.jpg")},
                                 {QStringLiteral("notes.txt"), std::nullopt, tempFile(files, "notes.txt")}});
    QCOMPARE(composer->media()->attachmentCount(), 1);  // the text file is skipped without a word
    QVERIFY(composer->media()->uploading());
    QCOMPARE(composer->primaryLabel(), QStringLiteral("Uploading…"));
    QVERIFY(!composer->canSubmit());
    QVERIFY(composer->statusLine().endsWith(QStringLiteral("Uploading…")));
    QVERIFY(composer->media()->readyMedia().isEmpty());

    // The primary button waits; the shortcut and "Draft" do not (the sheet's
    // suite drives those).
    QVERIFY(notices.shown.isEmpty());

    // Removing a running upload cancels it.
    QPointer<UploadTask> stalled = env.state->uploadsProvider()->tasks().last();
    // The task was looked up before this call, because afterwards the strip no longer leads to it.
    composer->media()->removeAttachment(0);
    QVERIFY(stalled->cancelled());
    QVERIFY(!composer->media()->uploading());

    // A failed upload shows its error, stays out of the post and is no photo for Instagram.
    mode = QStringLiteral("fail");
    composer->media()->addFiles({{QStringLiteral("b.jpg"), std::nullopt, tempFile(files, "b.jpg")}});
    // The end of the upload and its notice are waited for separately, since they need not arrive
    // together.
    QVERIFY(waitUntil([&] { return !composer->media()->uploading(); }));
    QVERIFY(waitUntil([&] { return notices.shown.size() == 1; }));
    QCOMPARE(notices.shown.last(), QStringLiteral("error: That file is too big."));
    // The failed tile stays in the strip, which is what allows the retry below to find it at index
    // 0.
    QCOMPARE(static_cast<ComposerRows *>(composer->media()->attachments())->get(0).value("state").toString(),
             QStringLiteral("failed"));
    QVERIFY(composer->localIssues().contains(QStringLiteral("Instagram needs at least one photo or video.")));
    // A failed upload no longer counts as running, so the button must not stay on "Uploading…".
    QCOMPARE(composer->primaryLabel(), QStringLiteral("Add to queue"));

    // Retried, it lands: the tile is ready and the post changed.
    mode = QStringLiteral("ok");
    composer->media()->retryUpload(0);
    QVERIFY(waitUntil([&] { return composer->media()->readyMedia().size() == 1; }));
    // The id comes from the server's answer, so this shows that the tile took over the uploaded
    // item.
    QCOMPARE(static_cast<ComposerRows *>(composer->media()->attachments())->get(0).value("mediaId").toString(),
             QStringLiteral("m7"));
    QVERIFY(composer->draftSavePending());
    QVERIFY(!composer->localIssues().contains(QStringLiteral("Instagram needs at least one photo or video.")));
}

void TestComposerState::mediaStrip() {
    Env env;
    auto composer = env.open();
    auto *rows = static_cast<ComposerRows *>(composer->media()->attachments());
    composer->media()->addLibraryItems({libraryItem(QStringLiteral("m1")), libraryItem(QStringLiteral("m2"))});
    composer->media()->addLibraryItems({libraryItem(QStringLiteral("m2")), libraryItem(QStringLiteral("m3"))});
    QCOMPARE(composer->media()->attachmentCount(), 3);  // m2 only once

    QStringList crops;
    // Reads the crop before moving on, so the list starts with the default and its fourth entry
    // shows that the cycle has returned to it.
    for (int i = 0; i < 4; ++i) {
        crops.append(rows->get(0).value("crop").toString());
        composer->media()->cycleCrop(0);
    }
    QCOMPARE(crops, (QStringList{"4:5", "9:16", "1:1", "4:5"}));
    // A missing crop counts as the default 4:5, so the next one is 9:16. A value outside the
    // cycle, such as 16:9, goes to 1:1.
    QCOMPARE(ComposerMedia::nextCrop(std::nullopt), QStringLiteral("9:16"));
    QCOMPARE(ComposerMedia::nextCrop(QStringLiteral("16:9")), QStringLiteral("1:1"));

    // A move keeps the row (and its delegate): one moved row, no reset.
    QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    // Turns m1, m2, m3 into m3, m1, m2. A model reset would give the same order but rebuild the
    // delegates, so the signals are counted as well.
    composer->media()->moveAttachment(2, 0);
    QCOMPARE(rows->get(0).value("mediaId").toString(), QStringLiteral("m3"));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(reset.count(), 0);
    const QVariantList ready = composer->media()->readyMedia();
    // The positions are numbered anew after the move, so the last of three items has position 2.
    QCOMPARE(ready[2].toMap().value("position").toInt(), 2);

    composer->media()->removeAttachment(1);
    QCOMPARE(composer->media()->attachmentCount(), 2);
    QVERIFY(composer->draftSavePending());
}

// Changing the client drops what belongs to the old one, namely its media and caption overrides,
// but keeps the thread and the chosen Instagram format.
void TestComposerState::changingTheClient() {
    Env env;
    auto composer = env.open();
    composer->addOverride(xa);
    composer->setIgFormat(ig, QStringLiteral("story"));
    composer->addThreadPart();
    composer->setThreadPart(0, QStringLiteral("two"));
    composer->media()->addLibraryItems({libraryItem(QStringLiteral("m1"))});
    QSignalSpy slot(composer->when(), &ComposerSchedule::queueSlotChanged);
    composer->changeClient(c2);
    QCOMPARE(composer->clientId(), c2);
    QCOMPARE(composer->media()->attachmentCount(), 0);
    QCOMPARE(composer->selectedAccountIds(), QStringList{southX});
    QVERIFY(!composer->hasServerPreview());
    QCOMPARE(composer->threadCount(), 1);
    QCOMPARE(dumped(composer->snapshot()["overrides"]), QStringLiteral("{}"));
    // The format stays stored under a_ig although that account is no longer selected.
    QCOMPARE(dumped(composer->snapshot()["ig_format"]), QStringLiteral(R"({"a_ig":"story"})"));
    // The slot is looked up again after the change, so it is waited for and then compared with
    // that of the new client.
    QVERIFY(waitUntil([&] { return composer->when()->hasQueueSlot(); }));
    QCOMPARE(composer->when()->queueSlotInstant(), env.slotOf(c2));
    QVERIFY(composer->draftSavePending());
}

void TestComposerState::keys() {
    Env env;
    Notices notices;
    auto composer = env.open();
    // Both default accounts are taken out, so the local check for an account is the one that
    // blocks the submit.
    composer->toggleAccount(ig);
    composer->toggleAccount(xa);
    composer->setCaption(QStringLiteral("Go"));
    QSignalSpy closed(composer.get(), &ComposerState::closeRequested);
    // Not used by the composer, which leaves plain Return to the text field.
    QVERIFY(!composer->handleKey(Qt::Key_Return, Qt::NoModifier));
    // Ctrl+Enter (Cmd+Enter on a Mac) submits, and the checks block it.
    QVERIFY(composer->handleKey(Qt::Key_Enter, Qt::MetaModifier));
    // The key starts the submit without waiting for it, so the notice has to be polled for.
    QVERIFY(waitUntil([&] { return !notices.shown.isEmpty(); }));
    QCOMPARE(notices.shown, QStringList{QStringLiteral("error: Choose at least one account.")});
    QVERIFY(env.outbox().isEmpty());

    // The header's "Draft" skips every check.
    fake::await(composer->submitTask(true));
    QCOMPARE(composer->doneLabel(), QStringLiteral("Saved"));
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(env.outbox().size(), 1);
}

void TestComposerState::entryPoint() {
    // Not handed to anything below: openComposerTask() is given no state, so Env is here to make
    // sure that one exists.
    Env env;
    QmlScene scene;
    QQuickItem *root = scene.load("Item {}");
    QVERIFY(root);
    QQmlComponent probe(&scene.engine, Composer::sheetUrl());
    if (!probe.isReady()) {
        // Until the sheet exists the entry point says so and completes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Composer sheet not loaded")));
        // Waiting for it directly is possible in this branch because the task ends by itself when
        // there is no sheet.
        fake::await(Composer::instance()->openComposerTask(root, {}));
        QVERIFY(!Composer::instance()->current());
        return;
    }
    // The sheet gets the composer and closes when it asks.
    QVariantMap options;
    // The option is passed as a date and time value, as QML would, and must arrive as a picked
    // time.
    options.insert(QStringLiteral("at"), Instant::now().plusSeconds(3600).toDateTime());
    bool finished = false;
    // With a sheet the task ends only when the sheet has closed. It therefore runs beside the
    // test, which would otherwise wait for a close that it has to trigger itself.
    async::spawn([&]() -> QCoro::Task<> {
        co_await Composer::instance()->openComposerTask(root, options);
        finished = true;
    });
    QVERIFY(waitUntil([&] { return Composer::instance()->current() != nullptr; }));
    QPointer<ComposerState> composer = Composer::instance()->current();
    QCOMPARE(composer->when()->choice(), ComposerWhen::pick);
    composer->close();
    QVERIFY(waitUntil([&] { return finished; }));
    // The test holds no ownership, so the pointer becoming null shows that the composer was
    // destroyed after the sheet closed.
    QVERIFY(waitUntil([&] { return composer.isNull(); }));
}

// Supplies main() with the application object that the QML scene needs. The include below it is
// required because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestComposerState)
#include "tst_composer_state.moc"
