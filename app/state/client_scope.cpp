/*
 * Limits a client login to its own client, both in requests and in shown rows, so its own id
 * overrides the selection and rows without a client are hidden.
 */
#include "state/client_scope.h"

#include "state/providers.h"

namespace client_scope {

std::optional<QString> requestClient(AppState *state) {
    if (!state)
        return std::nullopt;
    MeNotifier *me = state->meProvider();
    if (me->isClient())
        return me->clientId();
    return state->selectedClientIdProvider()->state();
}

bool shows(AppState *state, const std::optional<QString> &clientId) {
    if (!state || !state->meProvider()->isClient())
        return true;
    return clientId && *clientId == state->meProvider()->clientId();
}

}  // namespace client_scope
