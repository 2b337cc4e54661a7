/*
 * Pins the platform code and the device label to fixed macOS strings, so changing either fails
 * here.
 */
#include "base/platform_info.h"

#include <QTest>

class TestPlatformInfo : public QObject {
    Q_OBJECT
private slots:
    void labels() {
        QCOMPARE(platform_info::platformCode(), QStringLiteral("macos"));
        QCOMPARE(platform_info::deviceLabel(), QStringLiteral("macOS app"));
    }
};

QTEST_GUILESS_MAIN(TestPlatformInfo)
#include "tst_platform_info.moc"
