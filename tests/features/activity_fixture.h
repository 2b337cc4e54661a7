#pragma once

// The application state signed in to the seeded fake server, for the
// activity area's tests.

#include "features/activity/activity_log.h"
#include "state/state_fixture.h"
#include "support/seeded_backend.h"

namespace fake {

// The application state signed in to a seeded server.
struct SeededState : StateFixture {
    fake::SeededBackend *backend = nullptr;

    // `me`: who the server says is signed in (by default the seeded owner).
    explicit SeededState(const json &me = nullptr) {
        backend = fake::installSeededBackend(server);
        // Signed in before start, as after a restart.
        ApiClient signIn(server.url(), &tokens);
        fake::await(signIn.signIn(QStringLiteral("marrowby"), QStringLiteral("dev@example.com"), false,
                                  QStringLiteral("Europe/Berlin")));
        if (!me.is_null())
            server.on("GET", QStringLiteral("/api/auth/me"), Response::ofJson(200, me));
        start(server.url());
        fake::await(state->repoProvider()->syncAll());
        QVERIFY(waitUntil([&] { return state->clientsProvider()->count() > 0; }));
    }

    QList<fake::Request> activityRequests() const { return server.requestsTo("GET", QStringLiteral("/api/activity")); }
    bool settled(ActivityLog &log) {
        return waitUntil([&] { return !log.loading(); }) && (settle(), !log.loading());
    }
};

}  // namespace fake
