#pragma once

#include "platform/platform_messenger.h"

#include <QLibrary>
#include <QMainWindow>

#include <memory>

class QQuickView;
class MenuBarPlugin;

namespace Ui {
class MainWindow;
}

// The one window. Its title, size and menu template come from its interface
// file; it embeds the QML view, registers the platform plug-ins and then
// loads App and runs its entry point in that view.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    QQuickView *view() const { return _view; }
    ChannelMessenger &messenger() { return _messenger; }

    // Loads the App library at `libraryPath` and calls its entry point.
    // Returns the entry point's result, or 1 with `error` set when the
    // library or its entry point cannot be found.
    int startApp(const QString &libraryPath, QString *error);

private:
    std::unique_ptr<Ui::MainWindow> _ui;
    // Outlives the view: the destructor deletes the view's container first.
    ChannelMessenger _messenger;
    QQuickView *_view = nullptr;
    QWidget *_container = nullptr;
    MenuBarPlugin *_menuBar = nullptr;
    QLibrary _appLibrary;
};
