#pragma once

#include "state/auth_status.h"

#include <QString>

#include <optional>

// How the interface picks its colours; stored in kv "theme" by name.
enum class ThemeMode { light, dark, system };

// "light", "dark" or "system".
QString themeModeName(ThemeMode mode);
// The mode of a stored name; none for any other text (names are exact, so
// "Dark" is not a mode).
std::optional<ThemeMode> themeModeFromName(const QString &name);

// The user's server address ("" when none) and theme.
struct AppSettings {
    QString serverUrl;
    ThemeMode themeMode = ThemeMode::system;

    AppSettings copyWith(std::optional<QString> serverUrl = std::nullopt,
                         std::optional<ThemeMode> themeMode = std::nullopt) const;
};

namespace providers {

// The server address as stored and used: trimmed, without trailing "/",
// "https://" when no scheme was typed, and "http" upgraded to "https" for
// every host that is not on the local network.
QString normalizeServerUrl(const QString &text);

}  // namespace providers
