#pragma once

#include <QString>

// Whether this device is signed in to a server.
enum class AuthStatus { signedIn, signedOut };

// "AuthStatus.signedIn" / "AuthStatus.signedOut".
inline QString authStatusText(AuthStatus status) {
    return status == AuthStatus::signedIn ? QStringLiteral("AuthStatus.signedIn")
                                          : QStringLiteral("AuthStatus.signedOut");
}
