/*
 * Builds the application, claims the profile, then starts App in the main window and runs the
 * event loop. The application name is set before the profile's path is asked for, since Qt derives
 * AppDataLocation from it.
 */
#include "app_delegate.h"
#include "app_loader.h"
#include "main_window.h"
#include "profile_owner.h"

#include <QApplication>
#include <QDebug>
#include <QStandardPaths>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marrowby"));
    QApplication::setApplicationVersion(QStringLiteral(MARROWBY_VERSION));
    AppDelegate delegate(application);

    // The profile is the folder of the cache; a copy already running on it
    // is brought forward instead.
    ProfileOwner owner(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!owner.claim())
        return 0;

    MainWindow window;
    QObject::connect(&owner, &ProfileOwner::activationRequested, &window, [&window] {
        // show() alone would leave a minimized window minimized.
        if (window.isMinimized())
            window.showNormal();
        window.show();
        window.raise();
        window.activateWindow();
    });
    QString error;
    // A failed start returns before the window is shown or the event loop runs.
    if (const int result = window.startApp(app_loader::findAppLibrary(), &error); result != 0) {
        qCritical().noquote() << "Marrowby could not start: " + error;
        return result;
    }
    window.show();
    return application.exec();
}
