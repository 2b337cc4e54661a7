#pragma once

#include <QApplication>

// The application's answers to the window system.
class AppDelegate {
public:
    static constexpr bool shouldTerminateAfterLastWindowClosed = true;

    explicit AppDelegate(QApplication &application) {
        application.setQuitOnLastWindowClosed(shouldTerminateAfterLastWindowClosed);
    }
};
