#pragma once

#include <QCoroTask>
#include <QString>

class PlatformMessenger;

// Opens a web page in which the user signs in (the browser hand-off, an
// account connection) through the host's URL launcher: first as an in-app
// browser view, then in the default browser when that was refused.
class SignInWindow {
public:
    explicit SignInWindow(PlatformMessenger *messenger) : _messenger(messenger) {}

    // True when a page was opened. Only http and https addresses are opened;
    // anything else answers false without reaching the host. A failure of the
    // launcher reaches the caller as PlatformException.
    QCoro::Task<bool> open(QString address);

    static bool isWebAddress(const QString &address);

private:
    PlatformMessenger *_messenger;
};
