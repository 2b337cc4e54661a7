#pragma once

// The application state signed in to the seeded server, for the inbox's
// suites.

#include "core/widgets/feedback.h"
#include "state/state_fixture.h"
#include "support/seeded_backend.h"

#include <QList>
#include <QString>

namespace fake {

// A thread of the inbox list as a server sends it.
inline json listedThread(const std::string &id, const std::string &client,
                         const std::string &lastMessageAt = "2025-03-02T10:00:00Z") {
    return json{{"id", id},
                {"client_id", client},
                {"platform", "instagram"},
                {"status", "open"},
                {"label", "question"},
                {"account_handle", "bluefernstudio"},
                {"kind", "comment"},
                {"author_handle", "reader"},
                {"last_inbound_text", "Is this still available?"},
                {"last_message_at", lastMessageAt}};
}

// The application state signed in to the seeded server, with its clients and
// accounts in the cache and notices shown.
struct InboxRig {
    StateFixture f;
    SeededBackend *backend = nullptr;
    AppState *state = nullptr;

    // `email`: who signs in; a client login's email signs in as its client.
    explicit InboxRig(const QString &email = QStringLiteral("ann@example.com")) {
        backend = installSeededBackend(f.server);
        state = &f.start(f.server.url());
        fake::await(
            state->apiProvider()->signIn(QStringLiteral("marrowby"), email, false, QStringLiteral("Europe/Berlin")));
        fake::await(state->repoProvider()->syncAll());
        waitUntil([&] { return state->accountsProvider()->count() > 0 && state->clientsProvider()->count() > 0; });
        // The person, as in the app, whose sign-in services start with it;
        // once they have settled the event stream is left to the tests.
        MeNotifier *me = state->meProvider();
        waitUntil([&] { return me->hasValue() && !me->loading() && me->email() == email; });
        f.quiesce();
        Feedback::instance()->attachHost();
        Feedback::instance()->hideNotice();
    }
    ~InboxRig() { Feedback::instance()->detachHost(); }

    void selectClient(const QString &id) {
        state->selectedClientIdProvider()->select(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    }
    QList<Request> listRequests() const { return f.server.requestsTo("GET", QStringLiteral("/api/inbox")); }
    static QString notice() { return Feedback::instance()->showing() ? Feedback::instance()->message() : QString(); }
};

}  // namespace fake
