/*
 * Holds two flags, reduced motion and dark scheme, and decides who may set them. Environment
 * variables come first, then the setters; either one pins its flag, and from then on portal values
 * for that flag are ignored. Unpinned flags are filled by asynchronous portal reads and kept up to
 * date by the portal's change signal, both of which end in _apply. Signals are emitted only when a
 * value really changes.
 */
#include "core/theme/desktop_appearance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QJSEngine>

namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto settingsInterface = "org.freedesktop.portal.Settings";

// Peels off variants until a plain value is left; a value that is not wrapped comes back as it is.
QVariant unwrap(QVariant v) {
    // The portal's Read wraps the value in one or two variants.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

}  // namespace

DesktopAppearance *DesktopAppearance::instance() {
    static auto *self = new DesktopAppearance();
    return self;
}

DesktopAppearance *DesktopAppearance::create(QQmlEngine *, QJSEngine *) {
    auto *self = instance();
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

DesktopAppearance::DesktopAppearance() {
    const QByteArray motion = qgetenv("MARROWBY_REDUCED_MOTION").trimmed().toLower();
    if (!motion.isEmpty()) {
        _motionPinned = true;
        // Any other non-empty text, such as "0", pins the flag to false. Blank text is trimmed to
        // nothing and counts as unset.
        _reducedMotion = motion == "1" || motion == "true" || motion == "yes";
    }
    const QByteArray scheme = qgetenv("MARROWBY_COLOR_SCHEME").trimmed().toLower();
    if (!scheme.isEmpty()) {
        _schemePinned = true;
        _prefersDark = scheme == "dark";
    }
    // One unpinned flag is enough to ask; _apply drops the answers for the pinned one.
    if (!_motionPinned || !_schemePinned)
        _queryPortal();
}

void DesktopAppearance::setReducedMotion(bool v) {
    // Pinned before the comparison, so setting the value it already has still shuts out later
    // portal answers.
    _motionPinned = true;
    if (v == _reducedMotion)
        return;
    _reducedMotion = v;
    emit reducedMotionChanged();
}

void DesktopAppearance::setPrefersDark(bool v) {
    _schemePinned = true;
    if (v == _prefersDark)
        return;
    _prefersDark = v;
    emit prefersDarkChanged();
}

void DesktopAppearance::_queryPortal() {
    // Only a bus the session already announced: asking libdbus for one without
    // an address would make it try to launch a bus of its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;

    // Subscribed before the reads are sent, so a change made while they are under way is not
    // missed. The slot is found by its text signature, which must match the declaration in the
    // header.
    bus.connect(portalService, portalPath, settingsInterface, "SettingChanged", this,
                SLOT(_portalSettingChanged(QString, QString, QDBusVariant)));

    const QList<QPair<QString, QString>> keys = {
        {"org.freedesktop.appearance", "color-scheme"},
        {"org.freedesktop.appearance", "reduced-motion"},
        {"org.gnome.desktop.interface", "enable-animations"},
    };
    for (const auto &[ns, key] : keys) {
        auto msg = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, "Read");
        msg << ns << key;
        // The call does not block; the defaults hold until a reply arrives. An error or a timeout
        // leaves the flag as it was.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg, portalTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ns, key](QDBusPendingCallWatcher *w) {
            QDBusPendingReply<QVariant> reply = *w;
            if (!reply.isError())
                _apply(ns, key, unwrap(reply.value()));
            // Deleted later because the watcher is still emitting its signal at this point.
            w->deleteLater();
        });
    }
}

void DesktopAppearance::_portalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value) {
    _apply(ns, key, unwrap(value.variant()));
}

void DesktopAppearance::_apply(const QString &ns, const QString &key, const QVariant &value) {
    if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")) {
        // Checked when the value arrives, so a setter called while the read was pending wins.
        if (_schemePinned)
            return;
        // Only 1 means dark; every other number, and a value that does not convert, counts as
        // light.
        const bool dark = value.toUInt() == 1;
        if (dark != _prefersDark) {
            _prefersDark = dark;
            emit prefersDarkChanged();
        }
    } else if ((ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("reduced-motion")) ||
               (ns == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))) {
        if (_motionPinned)
            return;
        // The two keys have opposite senses: reduced-motion 1 gives true, and so does
        // enable-animations false. Both write the same flag, so the value handled last stands.
        const bool reduced = key == QLatin1String("reduced-motion") ? value.toUInt() == 1 : !value.toBool();
        if (reduced != _reducedMotion) {
            _reducedMotion = reduced;
            emit reducedMotionChanged();
        }
    }
}
