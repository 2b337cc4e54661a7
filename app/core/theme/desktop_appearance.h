#pragma once

#include <QtQml/qqmlregistration.h>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

class QQmlEngine;
class QJSEngine;

// What the desktop asks of the app's look: reduced motion and a dark or light
// colour scheme. Read from the freedesktop settings portal when a session bus
// answers; MARROWBY_REDUCED_MOTION=1|0 and MARROWBY_COLOR_SCHEME=dark|light
// override it (tests use them). Without an answer both stay "no".
class DesktopAppearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(bool prefersDark READ prefersDark WRITE setPrefersDark NOTIFY prefersDarkChanged)

public:
    static DesktopAppearance *instance();
    static DesktopAppearance *create(QQmlEngine *, QJSEngine *);

    bool reducedMotion() const { return _reducedMotion; }
    void setReducedMotion(bool v);
    bool prefersDark() const { return _prefersDark; }
    void setPrefersDark(bool v);

    // How long the portal may take before it counts as silent.
    static constexpr int portalTimeoutMs = 400;

signals:
    void reducedMotionChanged();
    void prefersDarkChanged();

private slots:
    void _portalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    DesktopAppearance();
    void _queryPortal();
    void _apply(const QString &ns, const QString &key, const QVariant &value);
    bool _reducedMotion = false;
    bool _prefersDark = false;
    bool _motionPinned = false;
    bool _schemePinned = false;
};
