/*
 * Hosts an inline QML scene in a real window, so tests can show it, look up its items and send it
 * input. The constructor readies fonts, import path and window; load() then compiles the scene and
 * parents it, show() waits until the window is exposed, and find() searches below the root by
 * objectName.
 */
#pragma once

// Shared by the kit's QML tests: a window, an engine that finds the Marrowby
// module, and inline QML scenes.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "core/theme/theme.h"

class QmlScene {
public:
    explicit QmlScene(int width = 800, int height = 600) {
        theme::loadFonts();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(width, height);
        window.setColor(Qt::white);
    }

    // Builds `qml` (with the usual imports prepended) into the window.
    QQuickItem *load(const QByteArray &qml) {
        const QByteArray source =
            "import QtQuick\nimport QtQuick.Controls.Basic\nimport Marrowby.State\nimport Marrowby.Theme\nimport "
            "Marrowby.Motion\nimport Marrowby.Widgets\n" +
            qml;
        component = std::make_unique<QQmlComponent>(&engine);
        component->setData(source, QUrl(QStringLiteral("qrc:/tests/scene.qml")));
        if (!component->isReady()) {
            qWarning().noquote() << component->errorString();
            return nullptr;
        }
        QObject *obj = component->create();
        // A root that is no QQuickItem casts to null, so root never owns obj and it is deleted by
        // hand.
        root.reset(qobject_cast<QQuickItem *>(obj));
        if (!root) {
            delete obj;
            return nullptr;
        }
        root->setParentItem(window.contentItem());
        // A scene that sets no size of its own fills the window.
        if (root->width() <= 0)
            root->setWidth(window.width());
        if (root->height() <= 0)
            root->setHeight(window.height());
        return root.get();
    }

    bool show() {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    template <typename T = QObject>
    T *find(const QString &objectName) const {
        return root ? root->findChild<T *>(objectName) : nullptr;
    }

    // Destroyed in reverse order: the scene goes first and the engine last, after everything made
    // with it.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QQuickItem> root;
};
