/*
 * Embeds a QQuickView in a widget window, connects the plug-ins to the messenger and passes both
 * view and messenger to App's entry point. The constructor registers the channels, so they can
 * answer as soon as startApp() runs App's code.
 */
#include "main_window.h"

#include "platform/app_entry.h"
#include "plugins/generated_plugin_registrant.h"
#include "plugins/menu_bar_plugin.h"
#include "ui_main_window.h"

#include <QQuickView>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), _ui(std::make_unique<Ui::MainWindow>()) {
    _ui->setupUi(this);

    // The content must not resize the window its interface file sized.
    const QSize size = this->size();
    _view = new QQuickView();
    _view->setResizeMode(QQuickView::SizeRootObjectToView);
    _view->setColor(palette().color(QPalette::Window));
    // The container takes ownership of the view, so deleting the container deletes the view as
    // well.
    _container = QWidget::createWindowContainer(_view, this);
    _container->setFocusPolicy(Qt::StrongFocus);
    setCentralWidget(_container);
    resize(size);

    registerGeneratedPlugins(_messenger, this);
    _menuBar = new MenuBarPlugin(this, &_messenger);
    _messenger.registerChannel(QString::fromLatin1(channels::menu), [menuBar = QPointer<MenuBarPlugin>(_menuBar)](
                                                                        QString method, QVariant arguments) {
        if (!menuBar)
            throw PlatformException(QStringLiteral("no_plugin"), QStringLiteral("The menu bar is gone"));
        return menuBar->handle(std::move(method), std::move(arguments));
    });
}

// Without this delete the container would go only in the base class destructor, after the members,
// _messenger among them, are already destroyed.
MainWindow::~MainWindow() {
    // App's objects live in the view and may still talk to the messenger
    // while they are torn down: the view goes first.
    delete _container;
}

int MainWindow::startApp(const QString &libraryPath, QString *error) {
    if (libraryPath.isEmpty()) {
        if (error)
            *error = QStringLiteral("The App library was not found");
        return 1;
    }
    _appLibrary.setFileName(libraryPath);
    // resolve() loads the library if needed and gives null both when loading fails and when the
    // symbol is missing; errorString() tells which.
    auto entry = reinterpret_cast<app_entry::Function>(_appLibrary.resolve(app_entry::symbolName));
    if (!entry) {
        if (error)
            *error = _appLibrary.errorString();
        return 1;
    }
    const int result = entry(_view, &_messenger);
    if (result != 0 && error)
        *error = QStringLiteral("App did not start (%1)").arg(result);
    return result;
}
