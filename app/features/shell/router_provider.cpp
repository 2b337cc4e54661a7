#include "features/shell/router_provider.h"

#include "features/clients/clients_screen.h"
#include "features/shell/router.h"
#include "state/providers.h"

#include <QJSEngine>

Router *RouterProvider::router(AppState *state) {
    if (!state)
        state = AppState::instance();
    if (!state)
        return nullptr;
    if (auto *existing = state->findChild<Router *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    AuthNotifier *auth = state->authProvider();
    // A client login only ever sees its own client's page.
    Router::Redirect redirect = [state](const QString &location, AuthStatus status) {
        const QString signIn = Router::authRedirect(location, status);
        return signIn.isEmpty() ? ClientsScreen::clientLoginRedirect(location, state) : signIn;
    };
    auto *router = new Router(auth->status(), QStringLiteral("/"), std::move(redirect), state);
    QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
    QObject::connect(auth, &AuthNotifier::statusChanged, router,
                     [router, auth] { router->setAuthStatus(auth->status()); });
    // Who is signed in arrives after the sign-in itself: a client login that
    // reached a clients route before its person loaded is sent on once it has.
    // (Asked first, the client flag follows the person before the router looks.)
    state->isClientProvider();
    QObject::connect(state->meProvider(), &MeNotifier::valueChanged, router, [router] { router->refresh(); });
    return router;
}

RouterProvider *RouterProvider::create(QQmlEngine *, QJSEngine *) {
    // One per engine; each asks the current state for its router.
    return new RouterProvider();
}
