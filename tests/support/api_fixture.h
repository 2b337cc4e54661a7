#pragma once

// One ApiClient as the app has it: the loopback fake server, an in-memory
// keychain and the TokenStore over it.

#include "data/api/api_client.h"
#include "data/api/token_store.h"
#include "support/await.h"
#include "support/fake_server.h"
#include "support/memory_messenger.h"

#include <QString>

#include <optional>
#include <utility>

namespace fake {

// The tokens object that login, setup, refresh and a claimed hand-off answer.
inline json tokensObject(const QString &access, const QString &refresh, Instant expires,
                         const QString &session = QStringLiteral("s1")) {
    json t = json::object();
    t["access_token"] = access.toStdString();
    t["access_expires_at"] = expires.toDateTime().toString(Qt::ISODateWithMs).toStdString();
    t["refresh_token"] = refresh.toStdString();
    t["session_id"] = session.toStdString();
    return t;
}

// The ApiException the task fails with; none when it succeeds. Other
// failures go on to the test.
template <typename T>
std::optional<ApiException> failureOf(QCoro::Task<T> task) {
    try {
        fake::await(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    return std::nullopt;
}

struct ApiFixture {
    FakeServer server;
    MemoryMessenger messenger;
    TokenStore tokens{&messenger};
    ApiClient api{QString(), &tokens};

    ApiFixture() {
        server.listen();
        api.setBaseUrl(server.url());
    }
    // Signed in with the refresh token "r1" and this access token.
    void signIn(const QString &access, Instant expires) {
        fake::await(tokens.save(tokensObject(access, QStringLiteral("r1"), expires)));
    }
    // As after a restart: the refresh token in the keychain, nothing in memory.
    void storedSession() {
        messenger.secrets = {{"tamber_refresh", "r1"}, {"tamber_session", "s1"}};
        fake::await(tokens.load());
    }
};

}  // namespace fake
