#include "features/shell/router_provider.h"

#include "features/clients/clients_screen.h"
#include "features/settings/admin_routes.h"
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
    // A client login only ever sees its own client's page, and never the
    // staff-only costs and sessions pages.
    Router::Redirect redirect = [state](const QString &location, AuthStatus status) {
        const QString signIn = Router::authRedirect(location, status);
        if (!signIn.isEmpty())
            return signIn;
        const QString own = ClientsScreen::clientLoginRedirect(location, state);
        return own.isEmpty() ? adminRoutes::clientLoginRedirect(location, state) : own;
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
