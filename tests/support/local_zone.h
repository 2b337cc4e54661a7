#pragma once

// The device's own zone in the suites that read local wall-clock times. The
// test runner sets TZ=Europe/Berlin (it has daylight-saving changes to test
// across); this makes a suite started by hand agree.

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace fake {

inline void useBerlinAsLocalZone() {
    if (qgetenv("TZ") != "Europe/Berlin") {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
}

}  // namespace fake
