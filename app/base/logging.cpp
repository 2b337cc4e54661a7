/*
 * Defines the declared categories once for the program; renaming a string breaks users' logging
 * rules that match it.
 */
#include "base/logging.h"

Q_LOGGING_CATEGORY(lcApp, "marrowby.app")
Q_LOGGING_CATEGORY(lcData, "marrowby.data")
Q_LOGGING_CATEGORY(lcState, "marrowby.state")
Q_LOGGING_CATEGORY(lcKit, "marrowby.kit")
Q_LOGGING_CATEGORY(lcNotifications, "marrowby.notifications")
Q_LOGGING_CATEGORY(lcShell, "marrowby.shell")
Q_LOGGING_CATEGORY(lcScreens, "marrowby.screens")
