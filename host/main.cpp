#include "app_delegate.h"
#include "app_loader.h"
#include "main_window.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marrowby"));
    QApplication::setApplicationVersion(QStringLiteral(MARROWBY_VERSION));
    AppDelegate delegate(application);

    MainWindow window;
    QString error;
    if (const int result = window.startApp(app_loader::findAppLibrary(), &error); result != 0) {
        qCritical().noquote() << "Marrowby could not start: " + error;
        return result;
    }
    window.show();
    return application.exec();
}
