/*
 * Fills the sign-in screen's services from an application state, wrapping its settings and auth
 * notifiers in plain functions. Those functions hold bare pointers to the notifiers, so they may
 * be called only while both are alive.
 */
#include "features/auth/auth_flow.h"

#include "state/providers.h"

AuthServices AuthServices::of(AppState *state) {
    if (!state)
        state = AppState::instance();
    // With no state at all, the pointers stay null and the functions empty; calling an empty
    // std::function throws.
    if (!state)
        return {};
    AuthServices s;
    s.api = state->apiProvider();
    s.messenger = state->messenger();
    SettingsNotifier *settings = state->settingsProvider();
    AuthNotifier *auth = state->authProvider();
    s.serverUrl = [settings] { return settings->serverUrl(); };
    s.setServer = [settings](QString address) { return settings->setServer(std::move(address)); };
    s.signIn = [auth](QString email, QString password, QString server, bool setup, QString timeZone) {
        return auth->signIn(std::move(email), std::move(password), std::move(server), setup, std::move(timeZone));
    };
    s.signedInWithHandoff = [auth] { auth->signedInWithHandoff(); };
    return s;
}
