#include "state/navigation/router_provider.h"

#include "state/navigation/router.h"
#include "state/providers.h"

#include <QJSEngine>

namespace {

QList<RouterProvider::Rule> &rules() {
    static QList<RouterProvider::Rule> list;
    return list;
}

}  // namespace

void RouterProvider::setRules(QList<Rule> list) { rules() = std::move(list); }

Router *RouterProvider::router(AppState *state) {
    if (!state)
        state = AppState::instance();
    if (!state)
        return nullptr;
    if (auto *existing = state->findChild<Router *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    AuthNotifier *auth = state->authProvider();
    Router::Redirect redirect = [state](const QString &location, AuthStatus status) {
        const QString signIn = Router::authRedirect(location, status);
        if (!signIn.isEmpty())
            return signIn;
        for (const Rule &rule : rules()) {
            const QString to = rule(location, state);
            if (!to.isEmpty())
                return to;
        }
        return QString();
    };
    auto *router = new Router(auth->status(), QStringLiteral("/"), std::move(redirect), state);
    QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
    QObject::connect(auth, &AuthNotifier::statusChanged, router,
                     [router, auth] { router->setAuthStatus(auth->status()); });
    // The role is known only once the person has loaded: a page opened
    // before then is checked again.
    state->isClientProvider();  // starts following the person
    QObject::connect(state, &AppState::isClientProviderChanged, router, [router] { router->refresh(); });
    return router;
}

RouterProvider *RouterProvider::create(QQmlEngine *, QJSEngine *) {
    // One per engine; each asks the current state for its router.
    return new RouterProvider();
}
