#include "features/shell/router_provider.h"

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
    auto *router = new Router(auth->status(), QStringLiteral("/"), state);
    QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
    QObject::connect(auth, &AuthNotifier::statusChanged, router,
                     [router, auth] { router->setAuthStatus(auth->status()); });
    return router;
}

RouterProvider *RouterProvider::create(QQmlEngine *, QJSEngine *) {
    // One per engine; each asks the current state for its router.
    return new RouterProvider();
}
