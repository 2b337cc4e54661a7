/*
 * Supplies fixed platform and device strings, with no detection at run time.
 */
#include "base/platform_info.h"

namespace platform_info {

QString platformCode() { return QStringLiteral("macos"); }

QString deviceLabel() { return QStringLiteral("macOS app"); }

}  // namespace platform_info
