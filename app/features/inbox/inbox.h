#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

// The inbox's entry points and its label vocabulary, for its views and for
// whoever opens a conversation.
class Inbox : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double sheetWidth = 620;

    static Inbox *instance();
    static Inbox *create(QQmlEngine *, QJSEngine *);

    // Opens the conversation sheet of a thread; completes when it closes.
    QCoro::Task<> openThreadTask(QQuickItem *context, QString threadId);
    Q_INVOKABLE QCoro::QmlTask openThread(QQuickItem *context, const QString &threadId);

    Q_INVOKABLE static QString labelName(const QString &label);
    // What a label pill says; "" when it shows nothing.
    Q_INVOKABLE static QString labelPillText(const QString &label);
    // {tint, ink} of a label in the light or dark theme.
    Q_INVOKABLE static QVariantMap labelColors(const QString &label, bool dark);

private:
    Inbox() = default;
    QCoro::Task<QVariant> _open(QQuickItem *context, QString threadId);
};
