#pragma once

#include <QString>

class AppState;

namespace adminRoutes {

// Where a client login goes instead of the staff-only costs and sessions
// pages: back to Settings; "" to stay.
QString clientLoginRedirect(const QString &matchedLocation, AppState *state);

}  // namespace adminRoutes
