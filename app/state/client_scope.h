#pragma once

#include <QString>

#include <optional>

class AppState;

// What a person may see of the clients: a client login only its own client,
// whatever the switcher says; staff the selected client, or every client.
// The server scopes its answers too; this keeps the line when one does not.
namespace client_scope {

// The client a request is limited to: a client login's own client, else the
// selected one (none: every client).
std::optional<QString> requestClient(AppState *state);
// Whether a row of `clientId` may be shown: for a client login only rows of
// its own client (a row without a client is not its own); for staff every row.
bool shows(AppState *state, const std::optional<QString> &clientId);

}  // namespace client_scope
