#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QJSEngine;
class QQmlEngine;

// The reduced-motion switch. Every duration that should vanish when the
// desktop asks for reduced motion goes through `Motion.of(ms)`.
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced NOTIFY reducedChanged)

public:
    static Motion *instance();
    static Motion *create(QQmlEngine *, QJSEngine *);

    bool reduced() const;
    Q_INVOKABLE int of(int duration) const { return reduced() ? 0 : duration; }

signals:
    void reducedChanged();

private:
    Motion();
};
