#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <QQmlComponent>
#include <QQuickItem>

class QQmlEngine;
class QJSEngine;

// Carries the value a sheet was closed with back to whoever opened it.
class SheetResult : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by Pages.showAdaptiveSheet")

public:
    using QObject::QObject;
    Q_INVOKABLE void finish(const QVariant &value);

signals:
    void finished(const QVariant &value);

private:
    bool _done = false;
};

// Page-level helpers: whether the window is wide, and opening a sheet that
// fits it (a centred card on wide windows, a sheet from the bottom otherwise).
class Pages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double wideWidth READ wideWidth CONSTANT)

public:
    static Pages *instance();
    static Pages *create(QQmlEngine *, QJSEngine *);

    static constexpr double wideWidthValue = 700;
    double wideWidth() const { return wideWidthValue; }
    static bool isWideWidth(double width) { return width >= wideWidthValue; }

    // For bindings that must follow resizing, bind to `Window.width >= Pages.wideWidth`.
    Q_INVOKABLE bool isWide(QQuickItem *context) const;

    // Completes with the value the sheet was closed with; undefined when dismissed.
    // `builder` makes the content; a content item with a `sheet` property gets
    // the sheet and closes it with `sheet.done(value)`.
    QCoro::Task<QVariant> openAdaptiveSheet(QQuickItem *context, QQmlComponent *builder, double maxWidth,
                                            bool fullHeight = false, const QVariantMap &properties = {});
    Q_INVOKABLE QCoro::QmlTask showAdaptiveSheet(QQuickItem *context, QQmlComponent *builder, double maxWidth,
                                                 bool fullHeight = false, const QVariantMap &properties = {});

    // A view of an area's module (views::url), ready to build a sheet's
    // content and owned by the engine; null, after the warning
    // "<what> not loaded: ...", when it cannot be loaded.
    QQmlComponent *loadView(QQuickItem *context, const QString &area, const QString &view, const QString &what);
    // openAdaptiveSheet over a view from loadView, which is deleted once the
    // sheet has gone; the closing value comes back as a plain variant.
    QCoro::Task<QVariant> openView(QQuickItem *context, QQmlComponent *builder, double maxWidth,
                                   bool fullHeight = false, QVariantMap properties = {});

    // The sheet shown last, while it is open (tests look at it).
    QObject *currentSheet() const { return _current; }

private:
    Pages() = default;
    QPointer<QObject> _current;
};
