/*
 * Matches the path exactly before consulting the state, so sub-paths and other pages stay put, as
 * does a call with a null state.
 */
#include "features/settings/admin_routes.h"

#include "state/providers.h"

namespace adminRoutes {

QString clientLoginRedirect(const QString &matchedLocation, AppState *state) {
    if (matchedLocation != QLatin1String("/settings/costs") && matchedLocation != QLatin1String("/settings/sessions"))
        return QString();
    if (!state || !state->isClientProvider())
        return QString();
    return QStringLiteral("/settings");
}

}  // namespace adminRoutes
