#pragma once

// Makes every warning printed while a test function runs a failure of that
// function: a QML binding error, a model tester's complaint or a framework
// warning no longer scrolls by unseen. Call it from init(); a warning that
// is expected and intended is named first with QTest::ignoreMessage.

#include <QRegularExpression>
#include <QTest>

namespace fake {

inline void failOnWarnings() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

}  // namespace fake
