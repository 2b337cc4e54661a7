#pragma once

// Reading a channel message's arguments. A message the plug-in cannot read
// is answered with a PlatformException, never guessed at.

#include "platform/platform_messenger.h"

#include <QVariantMap>

namespace plugin_arguments {

inline QVariantMap map(const QVariant &arguments) {
    if (!arguments.isValid() || arguments.isNull())
        return {};
    if (arguments.typeId() != QMetaType::QVariantMap)
        throw PlatformException(QStringLiteral("bad_arguments"), QStringLiteral("Arguments must be a map"));
    return arguments.toMap();
}

inline QString requiredText(const QVariantMap &arguments, const QString &key) {
    const QVariant value = arguments.value(key);
    if (value.typeId() != QMetaType::QString)
        throw PlatformException(QStringLiteral("bad_arguments"), QStringLiteral("\"%1\" must be text").arg(key));
    return value.toString();
}

inline PlatformException unknownMethod(const char *channel, const QString &method) {
    return PlatformException(QStringLiteral("unknown_method"),
                             QStringLiteral("%1 has no method \"%2\"").arg(QLatin1String(channel), method));
}

}  // namespace plugin_arguments
