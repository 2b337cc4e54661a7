#pragma once

#include <QString>

namespace platform_info {

// The value of the "X-Tamber-Platform" header.
QString platformCode();
// The device name sent as "X-Tamber-Device" and shown in settings.
QString deviceLabel();

}  // namespace platform_info
