/*
 * Runs the seeded backend through the app's own client code, so that server and app are checked
 * against each other. Most tests build their own Env, which starts a server on a free port,
 * installs the seeded data and points an ApiClient at it; they then sign in, make requests and
 * compare the answers with what the backend itself holds. Requests the client would not make go
 * out through a plain network manager. The later sync tests add a cache database, live events and
 * a Repository on top.
 */
#include "support/seeded_backend.h"

#include "data/api/api_client.h"
#include "data/api/live_events.h"
#include "data/cache/app_db.h"
#include "data/models.h"
#include "data/repository.h"
#include "support/api_fixture.h"
#include "support/await.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"

#include <QBuffer>
#include <QHttpMultiPart>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using fake::FakeServer;
using fake::SeedOptions;

namespace {

// In seconds, to multiply into plusSeconds().
constexpr qint64 day = 86400;
// A fixed moment, so the seeded data is the same on every run.
const Instant seedNow = Instant::fromUtc(2025, 3, 10, 11, 17, 5);

// For strings only: get<std::string>() throws on a null or a number, so nullable fields are tested
// with is_string() or is_null() first.
QString text(const json &j) { return QString::fromStdString(j.get<std::string>()); }
// The time a post is listed under: its scheduled time, or its creation time when it has none, as
// with drafts.
Instant sortTime(const json &post) {
    return models::parseInstant(text(post["scheduled_at"].is_string() ? post["scheduled_at"] : post["created_at"]));
}

using fake::failureOf;

// A status of 0 means no HTTP answer came, for example after a timeout, because the missing
// attribute converts to 0.
struct Answer {
    int status = 0;
    QByteArray body;
};

// One seeded server and the app's own client of it.
struct Env {
    // The order of these members matters: tokens points at messenger and api at tokens, so each is
    // built after what it uses and destroyed before it.
    FakeServer server;
    fake::SeededBackend *backend = nullptr;
    fake::MemoryMessenger messenger;
    TokenStore tokens{&messenger};
    ApiClient api{QString(), &tokens};
    QNetworkAccessManager nam;

    // The port is known only once the server listens, so the client starts with an empty address
    // and gets the real one last.
    explicit Env(SeedOptions options = withFixedNow()) {
        server.listen();
        backend = fake::installSeededBackend(server, options);
        api.setBaseUrl(server.url());
    }
    static SeedOptions withFixedNow() {
        SeedOptions o;
        o.now = seedNow;
        return o;
    }
    void signIn() { fake::await(api.signIn("marrowby", "dev@example.com", false, "Europe/Berlin")); }
    // Before sign-in there is no token, and this gives "Bearer " with nothing after it, which
    // serves as the unauthorised case in the upload test.
    QByteArray bearer() const { return "Bearer " + tokens.accessToken().value_or(QString()).toLatin1(); }

    // A plain request, for what ApiClient does not send itself.
    Answer send(const QByteArray &verb, const QString &url, const QByteArray &body = {},
                const QByteArray &contentType = {}, bool authorised = true) {
        QNetworkRequest request{QUrl(url)};
        if (authorised)
            request.setRawHeader("Authorization", bearer());
        if (!contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
        return finish(reply);
    }
    // Waits up to five seconds for the reply. The isFinished() test is needed because a signal
    // that has already fired would not come again and the wait would run to its end. The reply is
    // deleted later, by the event loop, so it can still be read here.
    static Answer finish(QNetworkReply *reply) {
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(5000);
        reply->deleteLater();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    // A seeded post of that status (and client, when given).
    json seeded(const char *status, const char *clientId = nullptr) const {
        // Gives a copy, so a caller keeps the post as it was before its own changes. A null json
        // means none matched.
        for (const json &p : backend->posts()) {
            if (p["status"] == status && (!clientId || p["client_id"] == clientId))
                return p;
        }
        return nullptr;
    }
};

// The first account of that client in that state, or null json when there is none.
json firstAccountOf(const json &accounts, const std::string &clientId, const char *status = "connected") {
    for (const json &a : accounts) {
        if (a["client_id"] == clientId && a["status"] == status)
            return a;
    }
    return nullptr;
}

}  // namespace

// Test functions share no state. A function ending in _data fills the rows for the test of the
// same name, which then runs once per row.
class TestSeededBackend : public QObject {
    Q_OBJECT
private slots:
    void signInChecksThePasswordAndSignOutEndsTheSession() {
        Env env;
        const ServerAuthInfo info = fake::await(env.api.authStatus());
        QVERIFY(info.clerk);
        QVERIFY(!info.setupRequired);

        // A wrong password must give 401 and also leave nothing in the token store, or the app
        // would think itself signed in.
        const auto wrong = failureOf(env.api.signIn("nope", "dev@example.com", false, "UTC"));
        QVERIFY(wrong);
        QCOMPARE(wrong->status(), 401);
        QVERIFY(!env.tokens.refreshToken());
        QCOMPARE(failureOf(env.api.get("/api/clients"))->status(), 401);
        // Setting up a server that already has an owner would take it over.
        QCOMPARE(failureOf(env.api.signIn("mine now", "", true, "UTC"))->status(), 409);

        env.signIn();
        QVERIFY(env.tokens.refreshToken());
        const Me me = Me::fromJson(fake::await(env.api.get("/api/auth/me")));
        QCOMPARE(me.email, QString("dev@example.com"));
        QCOMPARE(me.role, QString("owner"));

        fake::await(env.api.signOut());
        // Sign-out has to end the session on the server, not just forget the tokens on the client.
        QCOMPARE(env.backend->sessionCount(), 0);
        QCOMPARE(failureOf(env.api.get("/api/auth/me"))->status(), 401);
    }

    // While setup is open, an ordinary sign-in gets 409 even with the usual password. The setup
    // call then makes its own password the valid one: afterwards "marrowby" is refused with 401
    // and "first owner" works.
    void setupIsAcceptedOnceWhenTheServerHasNoOwner() {
        SeedOptions options = Env::withFixedNow();
        options.setupRequired = true;
        Env env(options);
        QVERIFY(fake::await(env.api.authStatus()).setupRequired);
        QCOMPARE(failureOf(env.api.signIn("marrowby", "", false, "UTC"))->status(), 409);
        fake::await(env.api.signIn("first owner", "", true, "Europe/Berlin"));
        QVERIFY(!fake::await(env.api.authStatus()).setupRequired);
        fake::await(env.api.signOut());
        QCOMPARE(failureOf(env.api.signIn("marrowby", "", false, "UTC"))->status(), 401);
        fake::await(env.api.signIn("first owner", "", false, "UTC"));
    }

    void anExpiredAccessTokenIsRefreshedAndTheOldRefreshTokenDies() {
        Env env;
        env.signIn();
        const QString firstRefresh = *env.tokens.refreshToken();
        // Only the access token stops working, so the next request has to renew it with the
        // refresh token behind the caller's back.
        env.backend->expireAccessTokens();

        QVERIFY(fake::await(env.api.get("/api/clients")).is_array());
        // Exactly one refresh, and it must swap the refresh token as well; the old one is then
        // sent by hand to show that it is spent.
        QCOMPARE(env.server.countOf("POST", "/api/auth/refresh"), 1);
        QVERIFY(*env.tokens.refreshToken() != firstRefresh);
        const auto reused =
            failureOf(env.api.post("/api/auth/refresh", json{{"refresh_token", firstRefresh.toStdString()}}));
        QCOMPARE(reused->status(), 401);
    }

    // Plays both sides: the app, which starts the handoff and polls with its verifier, and the
    // browser, which opens the page and posts the form. A claim gives false while nobody has
    // signed in, true once, and an error after that.
    void browserHandoffWaitsForTheBrowserSignIn() {
        Env env;
        const SignInHandoff handoff = fake::await(env.api.startHandoff());
        QVERIFY(handoff.url.toString().startsWith(env.server.url() + "/handoff/"));
        QCOMPARE(handoff.code.size(), 7);
        QVERIFY(!fake::await(env.api.claimHandoff(handoff)));

        // Sent without a token, as a browser has none. The page must show the code, so that the
        // user can compare it with the app's.
        const Answer page = env.send("GET", handoff.url.toString(), {}, {}, false);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains(handoff.code.toUtf8()));
        const QByteArray form = "application/x-www-form-urlencoded";
        // A wrong password in the browser gives 401 but leaves the handoff open, so the right one
        // can still follow.
        QCOMPARE(env.send("POST", handoff.url.toString(), "email=dev%40example.com&password=guess", form, false).status,
                 401);
        QVERIFY(!fake::await(env.api.claimHandoff(handoff)));
        QCOMPARE(
            env.send("POST", handoff.url.toString(), "email=dev%40example.com&password=marrowby", form, false).status,
            200);
        QVERIFY(fake::await(env.api.claimHandoff(handoff)));
        QCOMPARE(Me::fromJson(fake::await(env.api.get("/api/auth/me"))).email, QString("dev@example.com"));

        // Claimed once; another device's verifier never matches.
        const auto again = failureOf(env.api.claimHandoff(handoff));
        QCOMPARE(again->status(), 410);
        QCOMPARE(again->message(), QString("Sign-in expired. Try again."));
        SignInHandoff other = fake::await(env.api.startHandoff());
        // Replaces the verifier the app made for this handoff; knowing the rest of it is not
        // enough to claim.
        other.verifier = QString(32, QLatin1Char('A'));
        QCOMPARE(failureOf(env.api.claimHandoff(other))->status(), 403);
    }

    void seededClientsAndAccounts() {
        Env env;
        env.signIn();
        const json all = fake::await(env.api.get("/api/clients", json{{"include_archived", "true"}}));
        QVERIFY(all.size() >= 6 && all.size() <= 8);
        QSet<QString> ids, continents;
        int archived = 0;
        // Two digits each for hour and minute on a 24-hour clock: 09:30 and 23:59 match, 9:30 and
        // 24:00 do not.
        static const QRegularExpression hhmm("^([01][0-9]|2[0-3]):[0-5][0-9]$");
        for (const json &j : all) {
            const Client c = Client::fromJson(j);
            ids.insert(c.id);
            archived += c.archived;
            QVERIFY2(QTimeZone(c.timezone.toUtf8()).isValid(), qPrintable(c.timezone));
            // The part before the first slash, so Europe/Berlin counts as Europe; at least four
            // different ones must appear.
            continents.insert(c.timezone.section('/', 0, 0));
            QCOMPARE(models::parseHex(c.color).alpha(), 255);
            QVERIFY(!c.postingTimes.isEmpty());
            for (const QString &t : c.postingTimes)
                QVERIFY2(hhmm.match(t).hasMatch(), qPrintable(t));
        }
        QCOMPARE(archived, 1);
        QVERIFY(continents.size() >= 4);
        // Without include_archived the one archived client is left out, hence one fewer.
        QCOMPARE(fake::await(env.api.get("/api/clients")).size(), all.size() - 1);

        // A dash in place of the client id asks for the accounts of all clients at once.
        const json accounts = fake::await(env.api.get("/api/clients/-/accounts"));
        QHash<QString, int> perClient;
        QSet<QString> statuses, platforms;
        for (const json &j : accounts) {
            const Account a = Account::fromJson(j);
            QVERIFY(ids.contains(a.clientId));
            ++perClient[a.clientId];
            statuses.insert(a.status);
            platforms.insert(a.platform);
        }
        // One new client has no account yet; every other one has one to three.
        int withoutAccounts = 0;
        // Goes through the clients rather than the accounts, because a client without accounts
        // would never turn up in the account list.
        for (const QString &id : ids) {
            if (perClient.value(id) == 0)
                ++withoutAccounts;
            else
                QVERIFY2(perClient.value(id) <= 3, qPrintable(id));
        }
        QCOMPARE(withoutAccounts, 1);
        QCOMPARE(platforms, (QSet<QString>{"instagram", "x"}));
        // All three states are needed, so that the app's warnings about accounts have something to
        // show.
        QVERIFY(statuses.contains("connected") && statuses.contains("expiring") &&
                statuses.contains("reconnect_required"));
    }

    // Moments at which laying out posts by local time could go wrong. 00:59 UTC on 30 March 2025
    // is one minute before clocks in the European Union go forward, and 23:30 UTC on 31 December
    // is already the new year in Berlin.
    void seededPostsAreVariedAndLaidOutAroundNow_data() {
        QTest::addColumn<qint64>("nowMicros");
        QTest::newRow("spring") << qint64(seedNow.micros());
        QTest::newRow("night of the European clock change") << qint64(Instant::fromUtc(2025, 3, 30, 0, 59).micros());
        QTest::newRow("new year's eve") << qint64(Instant::fromUtc(2025, 12, 31, 23, 30).micros());
        QTest::newRow("southern winter") << qint64(Instant::fromUtc(2026, 7, 15, 4, 0).micros());
    }
    void seededPostsAreVariedAndLaidOutAroundNow() {
        QFETCH(qint64, nowMicros);
        // Hides the constant of the same name on purpose: everything below is measured from this
        // row's moment.
        const Instant seedNow = Instant::fromMicros(nowMicros);
        SeedOptions options;
        options.now = seedNow;
        Env env(options);
        const json posts = env.backend->posts();
        QVERIFY(posts.size() >= 55 && posts.size() <= 65);
        const json accounts = env.backend->accounts();
        QHash<QString, QString> accountClient;
        for (const json &a : accounts)
            accountClient.insert(text(a["id"]), text(a["client_id"]));

        QHash<QString, int> byStatus;
        int withMedia = 0, withApprovals = 0, outsideWindow = 0, links = 0, tags = 0, emoji = 0;
        qsizetype shortest = 1 << 20, longest = 0;
        for (const json &j : posts) {
            const Post p = Post::fromJson(j);
            ++byStatus[p.status];
            const Instant sort = sortTime(j);
            // The window includes its start, 35 days back, and excludes its end, 150 days ahead,
            // the same way the page queries treat from and to.
            if (sort < seedNow.plusSeconds(-35 * day) || !(sort < seedNow.plusSeconds(150 * day)))
                ++outsideWindow;
            if (p.status == "scheduled")
                QVERIFY(seedNow < *p.scheduledAt);
            if (p.status == "published" || p.status == "failed")
                QVERIFY(*p.scheduledAt < seedNow);
            if (p.status == "published") {
                QVERIFY(p.publishedAt);
                for (const PostTarget &t : p.targets)
                    QVERIFY(t.permalink && t.permalink->startsWith("https://"));
            }
            if (p.status == "failed") {
                QVERIFY(!p.lastError.isEmpty());
                // The post's own error is not enough: at least one target must have failed and say
                // why.
                QVERIFY(std::any_of(p.targets.begin(), p.targets.end(),
                                    [](const PostTarget &t) { return t.status == "failed" && t.errorMessage; }));
            }
            if (p.status == "draft")
                QVERIFY(!p.scheduledAt);
            QVERIFY(!p.targets.isEmpty());
            // A post may only go out through accounts of its own client.
            for (const PostTarget &t : p.targets)
                QCOMPARE(accountClient.value(t.accountId), p.clientId);
            // Likewise, attached media must come from that client's own library.
            const json library = env.backend->mediaLibrary(p.clientId);
            for (const PostMedia &m : p.media)
                QVERIFY(std::any_of(library.begin(), library.end(),
                                    [&](const json &item) { return text(item["id"]) == m.mediaId; }));
            withMedia += !p.media.isEmpty();
            withApprovals += !p.approvals.isEmpty();
            links += p.caption.contains("https://");
            tags += p.caption.contains('#');
            // A high surrogate marks a character beyond the 16-bit range, which is where most
            // emoji lie.
            emoji += std::any_of(p.caption.begin(), p.caption.end(), [](QChar c) { return c.isHighSurrogate(); });
            shortest = std::min(shortest, p.caption.size());
            longest = std::max(longest, p.caption.size());
        }
        // A status that never occurred reads as 0 from the hash, so a missing kind of post fails
        // by name.
        for (const char *status : {"draft", "scheduled", "publishing", "published", "failed"})
            QVERIFY2(byStatus.value(status) > 0, status);
        // Only the one old draft lies outside the window the app syncs.
        QCOMPARE(outsideWindow, 1);
        // Both sorts must be well represented: more than five posts with media and more than five
        // without.
        QVERIFY(withMedia > 5 && withMedia < int(posts.size()) - 5);
        QVERIFY(withApprovals >= 2);
        QVERIFY(links > 0 && tags > 0 && emoji > 0);
        QVERIFY(shortest < 40 && longest > 500);
    }

    void sameSeedAndMomentGiveTheSameData() {
        // These servers never listen; the data is made at installation and can be compared without
        // any request.
        FakeServer a, b, c;
        SeedOptions options = Env::withFixedNow();
        const auto *first = fake::installSeededBackend(a, options);
        const auto *second = fake::installSeededBackend(b, options);
        options.seed += 1;
        // One step in the seed must be enough to change the posts, which shows that the seed is
        // really used.
        const auto *third = fake::installSeededBackend(c, options);
        QCOMPARE(first->posts().dump(), second->posts().dump());
        QCOMPARE(first->accounts().dump(), second->accounts().dump());
        QVERIFY(first->posts().dump() != third->posts().dump());
    }

    // Small limits force several pages, and the rows cover both directions, a list of statuses and
    // two statuses joined by a comma.
    void pagesFollowCursorsToTheEnd_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("limit");
        const QByteArray from = models::formatInstant(seedNow.plusSeconds(-35 * day)).toUtf8();
        const QByteArray to = models::formatInstant(seedNow.plusSeconds(150 * day)).toUtf8();
        QTest::newRow("sync window") << QByteArray(R"({"from":")" + from + R"(","to":")" + to + R"("})") << 7;
        QTest::newRow("drafts newest first") << QByteArray(R"({"status":"draft","order":"desc"})") << 3;
        QTest::newRow("one client's upcoming")
            << QByteArray(R"({"status":["scheduled"],"client_id":"c3","order":"asc"})") << 2;
        QTest::newRow("two statuses in one value")
            << QByteArray(R"({"status":"scheduled,publishing","order":"desc"})") << 5;
        QTest::newRow("everything in one page") << QByteArray(R"({})") << 200;
    }
    void pagesFollowCursorsToTheEnd() {
        QFETCH(QByteArray, query);
        QFETCH(int, limit);
        Env env;
        env.signIn();
        const json q = json::parse(query.toStdString());

        // What the filter should give, worked out from the backend's own list.
        QSet<QString> statuses;
        if (q.contains("status")) {
            // A single status is wrapped in an array so that both forms go through one loop; the
            // split then turns "scheduled,publishing" into two entries.
            const json s = q["status"].is_array() ? q["status"] : json::array({q["status"]});
            for (const json &one : s)
                for (const QString &part : text(one).split(','))
                    statuses.insert(part);
        }
        QSet<QString> expected;
        for (const json &p : env.backend->posts()) {
            const Instant sort = sortTime(p);
            // A post exactly at from is kept, while one exactly at to is dropped, so windows laid
            // end to end share no post.
            if (q.contains("from") && sort < models::parseInstant(text(q["from"])))
                continue;
            if (q.contains("to") && !(sort < models::parseInstant(text(q["to"]))))
                continue;
            if (!statuses.isEmpty() && !statuses.contains(text(p["status"])))
                continue;
            if (q.contains("client_id") && p["client_id"] != q["client_id"])
                continue;
            expected.insert(text(p["id"]));
        }
        // Guards the test itself: if everything fitted on one page, the cursors would not be
        // tried. The row with limit 200 is meant to fit.
        QVERIFY(expected.size() > limit || limit == 200);
        const bool descending = q.value("order", std::string("asc")) == "desc";

        QSet<QString> seen;
        std::optional<std::pair<Instant, QString>> previous;
        // Null stands for the first page; after that each answer's next_cursor goes into the next
        // request until it is null again.
        json cursor = nullptr;
        int pages = 0;
        do {
            json paged = q;
            paged["limit"] = limit;
            paged["cursor"] = cursor;
            const json answer = fake::await(env.api.get("/api/posts", paged));
            // Stops the loop should the cursors never come to an end.
            QVERIFY(++pages < 100);
            QVERIFY(answer["items"].size() <= size_t(limit));
            for (const json &j : answer["items"]) {
                const Post p = Post::fromJson(j);
                QVERIFY2(!seen.contains(p.id), "a post came twice");
                seen.insert(p.id);
                // The id breaks ties between posts with the same time. The comparison is strict,
                // so a repeated or misplaced post fails even across a page boundary.
                const std::pair key{sortTime(j), p.id};
                if (previous)
                    QVERIFY(descending ? key < *previous : *previous < key);
                previous = key;
            }
            cursor = answer["next_cursor"];
        } while (!cursor.is_null());
        QCOMPARE(seen, expected);
        // A last page that happens to be full still says it is the last.
        QCOMPARE(pages, qMax(1, int((expected.size() + limit - 1) / limit)));
    }

    // Qt pairs these rows with badQueriesAreRefused by name, so the test that stands between the
    // two does not matter.
    void badQueriesAreRefused_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("code");
        QTest::newRow("cursor not ours") << QByteArray(R"({"cursor":"not a cursor"})") << "bad_cursor";
        QTest::newRow("limit zero") << QByteArray(R"({"limit":0})") << "bad_request";
        QTest::newRow("limit text") << QByteArray(R"({"limit":"many"})") << "bad_request";
        QTest::newRow("order") << QByteArray(R"({"order":"sideways"})") << "bad_request";
        QTest::newRow("from") << QByteArray(R"({"from":"yesterday"})") << "bad_request";
    }
    // This address belongs to a client login, not to staff, so the role must narrow the list to c1
    // although the request names no client.
    void aClientLoginSeesOnlyItsOwnClientsPosts() {
        Env env;
        fake::await(env.api.signIn("marrowby", "lena@bluefern.example", false, "UTC"));
        const json page = fake::await(env.api.get("/api/posts", json{{"limit", "200"}}));
        const json &items = page["items"];
        // Without this an empty page would pass the loop below.
        QVERIFY(!items.empty());
        for (const json &p : items)
            QCOMPARE(text(p["client_id"]), QString("c1"));
        const json other = env.seeded("scheduled", "c2");
        QVERIFY(!other.is_null());
        // Another client's post answers 404, as if it did not exist, instead of admitting that it
        // is there.
        const auto refused = failureOf(env.api.get("/api/posts/" + text(other["id"])));
        QVERIFY(refused);
        QCOMPARE(refused->status(), 404);
    }

    void badQueriesAreRefused() {
        QFETCH(QByteArray, query);
        QFETCH(QString, code);
        Env env;
        env.signIn();
        const auto failure = failureOf(env.api.get("/api/posts", json::parse(query.toStdString())));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 400);
        QCOMPARE(failure->code(), code);
    }

    void createEditConflictAndDelete() {
        Env env;
        env.signIn();
        const json account = firstAccountOf(env.backend->accounts(), "c1");
        const json item = env.backend->mediaLibrary("c1").front();
        const json target = {
            {"account_id", account["id"]}, {"caption_override", nullptr}, {"options", {{"ig_format", "feed"}}}};
        // The caller picks the id. That is what lets the server recognise a create that is sent
        // twice.
        const json create = {{"id", "0123456789abcdef"},
                             {"client_id", "c1"},
                             {"caption", "Hello"},
                             {"targets", json::array({target})},
                             {"media", json::array({{{"media_id", item["id"]}, {"crop", "4:5"}}})},
                             {"scheduled_at", models::formatInstant(Instant::now().plusSeconds(2 * day)).toStdString()},
                             {"timezone", "Europe/Berlin"},
                             {"action", "schedule"}};
        const Post created = Post::fromJson(fake::await(env.api.post("/api/posts", create)));
        QCOMPARE(created.id, QString("0123456789abcdef"));
        QCOMPARE(created.status, QString("scheduled"));
        // Versions start at 1 and go up by one with each change; every later edit or delete must
        // name the version it was based on.
        QCOMPARE(created.version, 1);
        QCOMPARE(created.targets.size(), 1);
        QCOMPARE(created.targets[0].status, QString("pending"));
        QVERIFY(!created.targets[0].id.isEmpty());
        // The request names the media by id only; the answer carries the whole library item.
        QCOMPARE(created.media[0].item.storageKey, text(item["storage_key"]));
        QCOMPARE(*created.media[0].crop, QString("4:5"));

        // A create sent again (its answer lost) makes nothing new.
        const size_t count = env.backend->posts().size();
        // Still version 1, so the second create did not count as an edit either.
        QCOMPARE(Post::fromJson(fake::await(env.api.post("/api/posts", create))).version, 1);
        QCOMPARE(env.backend->posts().size(), count);

        // An empty media list removes what was attached, whereas the target is sent again
        // unchanged and so must keep its id.
        json patch = {
            {"caption", "Hello again"}, {"targets", json::array({target})}, {"media", json::array()}, {"version", 1}};
        const Post edited = Post::fromJson(fake::await(env.api.patch("/api/posts/0123456789abcdef", patch)));
        QCOMPARE(edited.version, 2);
        QCOMPARE(edited.caption, QString("Hello again"));
        QCOMPARE(edited.targets[0].id, created.targets[0].id);
        QVERIFY(edited.media.isEmpty());

        // The patch still says version 1 while the post is at 2, so it must be refused and the
        // stored caption must stay.
        patch["caption"] = "From a stale copy";
        const auto conflict = failureOf(env.api.patch("/api/posts/0123456789abcdef", patch));
        QVERIFY(conflict);
        QCOMPARE(conflict->status(), 409);
        QCOMPARE(conflict->code(), QString("version_conflict"));
        QVERIFY(!conflict->message().isEmpty());
        QCOMPARE(text((*env.backend->post("0123456789abcdef"))["caption"]), QString("Hello again"));

        // Deleting follows the same rule: version 1 is stale, version 2 goes through with an empty
        // answer, and a second delete finds nothing.
        QCOMPARE(failureOf(env.api.del("/api/posts/0123456789abcdef", json{{"version", 1}}))->status(), 409);
        QVERIFY(fake::await(env.api.del("/api/posts/0123456789abcdef", json{{"version", 2}})).is_null());
        QCOMPARE(failureOf(env.api.get("/api/posts/0123456789abcdef"))->status(), 404);
        QCOMPARE(failureOf(env.api.del("/api/posts/0123456789abcdef", json{{"version", 2}}))->status(), 404);
    }

    // Each row spoils one field of a body that is otherwise fine. Values that cannot be understood
    // give 400; well-formed ids that are unknown or belong to another client give 422.
    void createRejectsWhatIsNotTheClients_data() {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown client") << QByteArray(R"({"client_id":"nobody"})") << 422 << "unknown_client";
        QTest::newRow("another client's account")
            << QByteArray(R"({"targets":[{"account_id":"c2-x1","caption_override":null,"options":{}}]})") << 422
            << "unknown_account";
        QTest::newRow("media of another client")
            << QByteArray(R"({"media":[{"media_id":"m-c2-1","crop":null}]})") << 422 << "unknown_media";
        QTest::newRow("unknown action") << QByteArray(R"({"action":"shout"})") << 400 << "bad_request";
        QTest::newRow("time that is not one") << QByteArray(R"({"scheduled_at":"soon"})") << 400 << "bad_request";
    }
    void createRejectsWhatIsNotTheClients() {
        QFETCH(QByteArray, change);
        QFETCH(int, status);
        QFETCH(QString, code);
        Env env;
        env.signIn();
        json body = {
            {"id", "feedfacefeedface"},
            {"client_id", "c1"},
            {"caption", "x"},
            {"targets",
             json::array({{{"account_id", "c1-ig1"}, {"caption_override", nullptr}, {"options", json::object()}}})},
            {"media", json::array()},
            {"scheduled_at", nullptr},
            {"timezone", "Europe/Berlin"},
            {"action", "draft"}};
        // Replaces whole top-level fields, so a row's targets or media list stands in for the
        // default one and is not merged into it.
        body.update(json::parse(change.toStdString()));
        const auto failure = failureOf(env.api.post("/api/posts", body));
        QVERIFY(failure);
        QCOMPARE(failure->status(), status);
        QCOMPARE(failure->code(), code);
        // A refused create must leave nothing behind under its id.
        QVERIFY(!env.backend->post("feedfacefeedface"));
    }

    // Four allowed steps and three refused ones, each starting from a seeded post in the given
    // state.
    void transitions_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("to");  // "" when refused with 409
        QTest::newRow("unschedule") << QByteArray("scheduled") << "unschedule"
                                    << "draft";
        QTest::newRow("schedule a draft") << QByteArray("draft") << "schedule"
                                          << "scheduled";
        QTest::newRow("retry a failure") << QByteArray("failed") << "retry"
                                         << "scheduled";
        QTest::newRow("publish a draft now") << QByteArray("draft") << "publish-now"
                                             << "publishing";
        QTest::newRow("retry what did not fail") << QByteArray("scheduled") << "retry"
                                                 << "";
        QTest::newRow("schedule what is published") << QByteArray("published") << "schedule"
                                                    << "";
        QTest::newRow("unschedule what is publishing") << QByteArray("publishing") << "unschedule"
                                                       << "";
    }
    void transitions() {
        QFETCH(QByteArray, from);
        QFETCH(QString, step);
        QFETCH(QString, to);
        Env env;
        env.signIn();
        const json before = env.seeded(from.constData());
        QVERIFY(!before.is_null());
        const QString id = text(before["id"]);
        const int version = before["version"].get<int>();
        json body = {{"version", version}};
        // Of these steps only schedule carries a time, taken from the real clock so that it lies
        // ahead although the seeded data sits at a fixed moment.
        if (step == "schedule")
            body["scheduled_at"] = models::formatInstant(Instant::now().plusSeconds(3 * day)).toStdString();
        const QString path = "/api/posts/" + id + "/" + step;
        if (to.isEmpty()) {
            QCOMPARE(failureOf(env.api.post(path, body))->status(), 409);
            // A refused step must not raise the version, or the app's copy would become stale for
            // nothing.
            QCOMPARE((*env.backend->post(id))["version"].get<int>(), version);
            return;
        }
        const Post after = Post::fromJson(fake::await(env.api.post(path, body)));
        QCOMPARE(after.status, to);
        QCOMPARE(after.version, version + 1);
        // Matters for the retry row, where the failed post starts out with an error that has to be
        // cleared.
        QCOMPARE(after.lastError, QString());
        // Leaving for draft drops the time, and every other step must end with one; publishing a
        // draft now therefore has to fill it in.
        if (to == "draft")
            QVERIFY(!after.scheduledAt);
        else
            QVERIFY(after.scheduledAt);
        // The same step from the old version is a conflict now.
        QCOMPARE(failureOf(env.api.post(path, body))->code(), QString("version_conflict"));
    }

    // With no delay, publishing ends as soon as the event loop gets to it. The outcome depends on
    // the account: a connected one publishes and one that needs reconnecting fails.
    void publishingEndsPublishedOrFailed() {
        SeedOptions options = Env::withFixedNow();
        options.publishDelayMs = 0;
        Env env(options);
        env.signIn();
        // Seeded "publishing" posts finish too.
        QTRY_VERIFY(env.seeded("publishing").is_null());

        const json reachable = firstAccountOf(env.backend->accounts(), "c1");
        const json broken = firstAccountOf(env.backend->accounts(), "c4", "reconnect_required");
        // Creates and publishes in one request. The action here is spelled publish_now, unlike the
        // publish-now step in a post's path.
        auto publishNow = [&](const json &account, const char *id) {
            const json body = {
                {"id", id},
                {"client_id", account["client_id"]},
                {"caption", "Now!"},
                {"targets",
                 json::array(
                     {{{"account_id", account["id"]}, {"caption_override", nullptr}, {"options", json::object()}}})},
                {"media", json::array()},
                {"scheduled_at", nullptr},
                {"timezone", "UTC"},
                {"action", "publish_now"}};
            return Post::fromJson(fake::await(env.api.post("/api/posts", body)));
        };
        const Post ok = publishNow(reachable, "aaaaaaaaaaaaaaa1");
        const Post bad = publishNow(broken, "aaaaaaaaaaaaaaa2");
        // The create answers before the outcome is known, even for the account that is bound to
        // fail.
        QCOMPARE(ok.status, QString("publishing"));
        QCOMPARE(ok.version, 1);
        // The macro keeps the event loop running while it waits, which the server needs too, as it
        // lives in this same thread.
        QTRY_COMPARE(text((*env.backend->post(ok.id))["status"]), QString("published"));
        const Post published = Post::fromJson(fake::await(env.api.get("/api/posts/" + ok.id)));
        QVERIFY(published.publishedAt);
        QVERIFY(published.targets[0].permalink);
        QTRY_COMPARE(text((*env.backend->post(bad.id))["status"]), QString("failed"));
        QVERIFY(text((*env.backend->post(bad.id))["last_error"]).contains("Reconnect"));
    }

    void eventStreamAnnouncesChanges() {
        Env env;
        QNetworkRequest anonymous{QUrl(env.server.url() + "/api/events")};
        // Without a token the stream must be refused and closed; one held open would keep finish()
        // waiting and give no 401.
        QCOMPARE(Env::finish(env.nam.get(anonymous)).status, 401);

        env.signIn();
        LiveEvents live(&env.api);
        QList<LiveEvent> events;
        connect(&live, &LiveEvents::event, this, [&](const LiveEvent &e) { events << e; });
        live.start();
        QTRY_VERIFY(live.isConnected() && !events.isEmpty());
        // Each new connection opens with a resync, telling the app to fetch whatever it may have
        // missed.
        QCOMPARE(events.first().name, QString("resync"));

        const json draft = env.seeded("draft");
        const QString id = text(draft["id"]);
        fake::await(env.api.patch("/api/posts/" + id, json{{"caption", "Changed"}, {"version", draft["version"]}}));
        // An exact count: one change must bring one event, with no extras in between.
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(events[1].name, QString("post.updated"));
        QCOMPARE(text(events[1].data["id"]), id);

        // The edit above raised the version by one, so the delete has to name the new one.
        fake::await(env.api.del("/api/posts/" + id, json{{"version", draft["version"].get<int>() + 1}}));
        QTRY_COMPARE(events.size(), 3);
        QCOMPARE(events[2].name, QString("post.deleted"));
        QCOMPARE(text(events[2].data["id"]), id);
        live.stop();
    }

    void aLargeStoreLiesInTheWindowAndSyncsWhole() {
        SeedOptions options;
        options.posts = 6000;
        options.pageFloor = fake::pageFloorFor(options.posts);
        Env env(options);
        const json posts = env.backend->posts();
        QCOMPARE(posts.size(), std::size_t(6000));
        // The options set no moment here, so the window has to be measured from the one the
        // backend chose for itself.
        const Instant now = env.backend->seededAt();
        QHash<QString, int> byStatus;
        int outsideWindow = 0;
        for (const json &j : posts) {
            ++byStatus[text(j["status"])];
            const Instant sort = sortTime(j);
            outsideWindow += sort < now.plusSeconds(-35 * day) || !(sort < now.plusSeconds(150 * day));
        }
        QCOMPARE(outsideWindow, 1);
        // The small set's proportions: 19 published, 24 scheduled of 60.
        QCOMPARE(byStatus.value("published"), 1900);
        QCOMPARE(byStatus.value("scheduled"), 2400);

        // Pages hold at least the floor, so 25 pages of "200" reach them all.
        env.signIn();
        // Asked for 200 but given 250: 6000 posts then take 24 pages, within the app's 25, where
        // pages of 200 would need 30.
        QCOMPARE(fake::await(env.api.get("/api/posts", json{{"limit", 200}}))["items"].size(), std::size_t(250));
        QTemporaryDir dir;
        LiveEvents live(&env.api);
        AppDb db(dir.filePath("cache.sqlite"));
        // Repository keeps pointers to the database, the client and the events, so it is declared
        // last and goes first.
        Repository repo(&db, &env.api, &live);
        // The larger limit, in milliseconds, allows for thousands of posts being fetched and
        // stored.
        fake::await(repo.syncAll(), 120000);
        // All but the one old draft: the drafts list's single page holds the
        // newest drafts only.
        QCOMPARE(fake::await(db.readKind("post")).size(), qsizetype(posts.size()) - 1);
        repo.dispose();
    }

    void theRepositorySyncsEverythingAndMeetsConflicts() {
        QTemporaryDir dir;
        SeedOptions options;  // laid out around the real now, as the app syncs it
        Env env(options);
        env.signIn();
        LiveEvents live(&env.api);
        AppDb db(dir.filePath("cache.sqlite"));
        Repository repo(&db, &env.api, &live);
        QList<Notice> notices;
        connect(&repo, &Repository::notice, this, [&](const Notice &n) { notices << n; });

        // Fills the cache from the server; everything after this line compares the two.
        fake::await(repo.syncAll());
        QVERIFY(repo.online());
        // The window, the drafts and the failed posts together are all of them.
        for (const json &p : env.backend->posts())
            QVERIFY2(fake::await(db.getEntity(text(p["id"]))), p["status"].get<std::string>().c_str());
        QCOMPARE(fake::await(db.readKind("client")).size(), qsizetype(env.backend->clients().size()));
        QCOMPARE(fake::await(db.readKind("account")).size(), qsizetype(env.backend->accounts().size()));

        // An edit made elsewhere first: the app's change meets a 409, is
        // dropped, and the server's copy comes back.
        const Post mine = Post::fromJson(env.seeded("draft"));
        // This goes straight to the server, past the repository, so the cache and the copy in mine
        // keep the old version.
        fake::await(
            env.api.patch("/api/posts/" + mine.id, json{{"caption", "Edited on the web"}, {"version", mine.version}}));
        // Still based on the old version. The call itself succeeds; the refusal arrives afterwards
        // as a notice, which is why the checks below wait.
        fake::await(repo.updatePost(mine, "Edited in the app", mine.media, std::nullopt, mine.targets));
        QTRY_VERIFY(!notices.isEmpty());
        QVERIFY(notices.first().error);
        QTRY_COMPARE(text((*fake::await(db.getEntity(mine.id)))["caption"]), QString("Edited on the web"));
        // The app's text must not have reached the server at any point.
        QCOMPARE(text((*env.backend->post(mine.id))["caption"]), QString("Edited on the web"));

        // Without a conflict the change lands and the pending marker goes.
        const Post fresh = Post::fromJson(*fake::await(db.getEntity(mine.id)));
        // The copy read back from the cache carries the server's current version, so this time the
        // edit is accepted.
        fake::await(repo.updatePost(fresh, "Edited in the app", fresh.media, std::nullopt, fresh.targets));
        QTRY_COMPARE(text((*env.backend->post(mine.id))["caption"]), QString("Edited in the app"));
        // The marker sits on the cached post while a change is on its way; if it stayed, the post
        // would look unsaved for ever.
        QTRY_VERIFY(!(*fake::await(db.getEntity(mine.id)))["_pending"].get<bool>());
        repo.dispose();
    }

    void presenceHeartbeat() {
        Env env;
        env.signIn();
        fake::await(env.api.post("/api/presence/heartbeat", json{{"state", "idle"}}));
        QCOMPARE(env.backend->presenceState(), QString("idle"));
        // An unknown state is refused and the last good one stays.
        QCOMPARE(failureOf(env.api.post("/api/presence/heartbeat", json{{"state", "asleep"}}))->status(), 400);
        QCOMPARE(env.backend->presenceState(), QString("idle"));
    }

    void uploadsAndMediaFiles() {
        Env env;
        // Width and height differ, so a server that swapped them would be caught below.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 30));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");

        // Builds the form by hand so that wrong types and broken bytes can be sent under any name.
        auto upload = [&](const QByteArray &bytes, const QByteArray &type, const QString &name) {
            auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QString("form-data; name=\"file\"; filename=\"%1\"").arg(name));
            part.setHeader(QNetworkRequest::ContentTypeHeader, type);
            part.setBody(bytes);
            multipart->append(part);
            QNetworkRequest request{QUrl(env.server.url() + "/api/clients/c1/media")};
            request.setRawHeader("Authorization", env.bearer());
            QNetworkReply *reply = env.nam.post(request, multipart);
            // The form must live until the request has been sent; as a child of the reply it is
            // freed together with it.
            multipart->setParent(reply);
            return Env::finish(reply);
        };
        // Runs before signIn(), so the Authorization header holds no token.
        QCOMPARE(upload(png, "image/png", "pic.png").status, 401);
        env.signIn();

        auto file = std::make_unique<QBuffer>();
        file->setData(png);
        // The buffer must be open for reading before it is handed over, as the client takes
        // ownership of it.
        file->open(QIODevice::ReadOnly);
        double progress = 0;
        const MediaItem item = fake::await(env.api.upload(std::move(file), "c1", "pic.png", png.size(), "image/png",
                                                          [&](double share) { progress = share; }));
        QCOMPARE(progress, 1.0);
        QCOMPARE(item.clientId, QString("c1"));
        QCOMPARE(item.kind, QString("image"));
        QCOMPARE(item.filename, QString("pic.png"));
        QCOMPARE(*item.width, 64);
        QCOMPARE(*item.height, 48);
        // Media is fetched without a token, and the bytes must come back exactly as uploaded.
        QCOMPARE(env.send("GET", env.api.mediaUrl(item.storageKey), {}, {}, false).body, png);
        // The newest item comes first, ahead of all the seeded ones.
        QCOMPARE(text(fake::await(env.api.get("/api/clients/c1/media", json{{"limit", 300}})).front()["id"]), item.id);

        // A type that is not accepted gives 415, while a claimed PNG whose bytes cannot be decoded
        // gives 422.
        QCOMPARE(upload("plain words", "text/plain", "notes.txt").status, 415);
        QCOMPARE(upload("not a picture", "image/png", "broken.png").status, 422);

        // Seeded files are drawn, one colour per item, thumbnails matching.
        const json library = env.backend->mediaLibrary("c2");
        auto fetch = [&](const json &key) {
            const Answer a = env.send("GET", env.api.mediaUrl(text(key)), {}, {}, false);
            return QImage::fromData(a.body, "PNG");
        };
        const QImage first = fetch(library[0]["storage_key"]);
        const QImage firstThumb = fetch(library[0]["thumb_key"]);
        const QImage second = fetch(library[1]["storage_key"]);
        // Must come before the pixel checks, since a null image has no pixel to read.
        QVERIFY(!first.isNull() && !firstThumb.isNull() && !second.isNull());
        QVERIFY(first.width() <= 480 && first.height() <= 480);
        // Hue may differ by up to 3 degrees, as picture and thumbnail need not match to the exact
        // shade.
        QVERIFY(qAbs(firstThumb.pixelColor(0, 0).hue() - first.pixelColor(0, 0).hue()) <= 3);
        QVERIFY(first.pixelColor(0, 0) != second.pixelColor(0, 0));
        QCOMPARE(env.send("GET", env.api.mediaUrl("seed/nothing.png"), {}, {}, false).status, 404);

        // Avatars point at drawn files on this server.
        const json clients = env.backend->clients();
        const auto withAvatar =
            std::find_if(clients.begin(), clients.end(), [](const json &c) { return c["avatar_url"].is_string(); });
        QVERIFY(withAvatar != clients.end());
        // The avatar address is complete, so it is requested as it stands, without mediaUrl().
        QVERIFY(!QImage::fromData(env.send("GET", text((*withAvatar)["avatar_url"]), {}, {}, false).body).isNull());
    }
};

QTEST_MAIN(TestSeededBackend)
#include "tst_seeded_backend.moc"
