#pragma once

// The application state signed in to the seeded fake server as a chosen
// person, for the costs and sessions pages' tests.

#include "core/widgets/feedback.h"
#include "state/state_fixture.h"
#include "support/seeded_backend.h"
#include "ui/kit_harness.h"
#include "ui/visual_tree.h"

#include <QQuickItem>

namespace fake {

inline const QString staffLogin = QStringLiteral("robin@northlight.example");
inline const QString clientLogin = QStringLiteral("lena@bluefern.example");

struct AdminPagesState : StateFixture {
    SeededBackend *backend = nullptr;

    explicit AdminPagesState(const QString &email = staffLogin) {
        backend = installSeededBackend(server);
        // Signed in before start, as after a restart.
        ApiClient signIn(server.url(), &tokens);
        await(signIn.signIn(QStringLiteral("marrowby"), email, false, QStringLiteral("Europe/Berlin")));
        start(server.url());
        MeNotifier *me = state->meProvider();
        waitUntil([&] { return me->hasValue() && !me->loading(); });
        Feedback::instance()->attachHost();
    }
    ~AdminPagesState() {
        Feedback::instance()->detachHost();
        Feedback::instance()->hideNotice();
    }

    QList<Request> sent(const QByteArray &method, const QString &path) const { return server.requestsTo(method, path); }
    // The "month" of every costs report asked for, in order.
    QStringList monthsAsked() const {
        QStringList out;
        for (const Request &r : server.requestsTo("GET", QStringLiteral("/api/reports/costs")))
            out << r.queryValue(QStringLiteral("month"));
        return out;
    }
};

// The text of the first visible item of that name.
inline QString shownText(QQuickItem *root, const QString &name) {
    const QList<QQuickItem *> items = visibleItemsNamed(root, name);
    return items.isEmpty() ? QString() : items.first()->property("text").toString();
}

}  // namespace fake
