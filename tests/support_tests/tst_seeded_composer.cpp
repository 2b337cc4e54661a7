/*
 * Exercises the post preview endpoint through the app's own client against a seeded fake server.
 * Each test builds its own Env, which starts the server, seeds it and signs in, so no state passes
 * between tests. A test takes a seeded account, wraps it as a target in a JSON body, posts that
 * and checks the answer or the exception.
 */
#include "support/seeded_backend.h"

#include "data/api/api_client.h"
#include "data/api/api_exception.h"
#include "data/api/token_store.h"
#include "support/await.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"

#include <QTest>

namespace {

QString text(const json &j) { return QString::fromStdString(j.get<std::string>()); }

// One seeded server, signed in through the app's own client.
struct Env {
    fake::FakeServer server;
    fake::SeededBackend *backend = nullptr;
    fake::MemoryMessenger messenger;
    // Members are built in declaration order and destroyed in reverse, so messenger must stay
    // above tokens and tokens above api, which hold their addresses.
    TokenStore tokens{&messenger};
    ApiClient api{QString(), &tokens};

    Env() {
        server.listen();
        fake::SeedOptions options;
        options.now = Instant::fromUtc(2025, 3, 10, 11, 17, 5);
        backend = fake::installSeededBackend(server, options);
        // Must come before signIn, the first request api sends.
        api.setBaseUrl(server.url());
        fake::await(api.signIn("marrowby", "dev@example.com", false, "Europe/Berlin"));
    }

    // A connected account of the platform and the client it belongs to.
    json account(const char *platform) const {
        for (const json &a : backend->accounts())
            if (a["platform"] == platform && a["status"] == "connected")
                return a;
        // A null value when nothing matches; is_object() tells it from an account.
        return json();
    }

    json target(const json &account, const json &options = json::object()) const {
        json t = json::object();
        t["account_id"] = account["id"];
        t["caption_override"] = nullptr;
        t["options"] = options;
        return t;
    }
};

}  // namespace

class TestSeededComposer : public QObject {
    Q_OBJECT
private slots:
    void previewPricesXAndNamesWhatBlocks() {
        Env env;
        const json x = env.account("x");
        QVERIFY(x.is_object());
        json body = json::object();
        body["client_id"] = x["client_id"];
        body["caption"] = "New menu at https://example.com";
        json options = json::object();
        options["thread"] = json::array({"part two"});
        // json::array keeps a lone target a list of one.
        body["targets"] = json::array({env.target(x, options)});
        body["media"] = json::array();
        const json answer = fake::await(env.api.post(QStringLiteral("/api/posts/preview"), body));
        QCOMPARE(answer["ok"].get<bool>(), true);
        QCOMPARE(answer["targets"].size(), 1u);
        // Compared within 1e-9, since a double cannot hold 0.215 exactly.
        QVERIFY(qAbs(answer["estimated_cost_usd"].get<double>() - 0.215) < 1e-9);
        const json &t = answer["targets"][0];
        QCOMPARE(text(t["handle"]), text(x["handle"]));
        QCOMPARE(t["char_limit"].get<int>(), 280);
        // The one issue does not block, which is why ok is true above.
        QCOMPARE(t["issues"].size(), 1u);
        QCOMPARE(t["issues"][0]["blocking"].get<bool>(), false);

        // Instagram without media is blocked; its cost is nothing.
        const json ig = env.account("instagram");
        QVERIFY(ig.is_object());
        // The body keeps its caption and empty media. Client and target change together, because a
        // target has to belong to the body's client.
        body["client_id"] = ig["client_id"];
        body["targets"] = json::array({env.target(ig)});
        const json blocked = fake::await(env.api.post(QStringLiteral("/api/posts/preview"), body));
        QCOMPARE(blocked["ok"].get<bool>(), false);
        QCOMPARE(blocked["estimated_cost_usd"].get<double>(), 0.0);
        QCOMPARE(blocked["targets"][0]["issues"][0]["blocking"].get<bool>(), true);
    }

    void previewRefusesAnAccountOfAnotherClient() {
        Env env;
        const json x = env.account("x");
        json body = json::object();
        body["client_id"] = "no-such-client";
        body["caption"] = "Hi";
        body["targets"] = json::array({env.target(x)});
        body["media"] = json::array();
        try {
            fake::await(env.api.post(QStringLiteral("/api/posts/preview"), body));
            // Reached only if await returns without throwing; the refusal has to arrive as an
            // ApiException.
            QFAIL("the preview was answered");
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 400);
        }
    }
};

QTEST_GUILESS_MAIN(TestSeededComposer)
#include "tst_seeded_composer.moc"
