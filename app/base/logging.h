#pragma once

#include <QLoggingCategory>

// One category per subsystem, so a user can turn one's lines on or off with
// QT_LOGGING_RULES (for example "marrowby.data.debug=true"). Warnings of
// every category are shown by default.
Q_DECLARE_LOGGING_CATEGORY(lcApp)            // marrowby.app: start-up, uncaught errors, framework errors
Q_DECLARE_LOGGING_CATEGORY(lcData)           // marrowby.data: server client, cache, repository, uploads
Q_DECLARE_LOGGING_CATEGORY(lcState)          // marrowby.state: the application state
Q_DECLARE_LOGGING_CATEGORY(lcKit)            // marrowby.kit: theme, sheets, notices
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)  // marrowby.notifications: system notifications
Q_DECLARE_LOGGING_CATEGORY(lcShell)          // marrowby.shell: router, tab shell, menu bar
Q_DECLARE_LOGGING_CATEGORY(lcScreens)        // marrowby.screens: the feature screens
