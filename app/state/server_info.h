#pragma once

#include "base/json.h"
#include "state/async_value.h"

#include <QString>

class AppState;

// What the server says about itself at "/api/health".
struct ServerInfo {
    // Only exactly true counts: the server then logs what it would post and
    // never reaches Instagram or X.
    bool dryRun = false;
    QString version;

    static ServerInfo fromJson(const json &j);
};

using ServerInfoEntry = AsyncOf<ServerInfo>;

// The server's information, fetched once per process run when first asked for
// and never refreshed; kept as long as `state`. While it loads or after it
// failed, dry run counts as off. QML reads `value.dryRun` and `value.version`.
ServerInfoEntry *serverInfoProvider(AppState *state);
