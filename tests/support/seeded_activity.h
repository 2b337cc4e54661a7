#pragma once

// The seeded activity log: what tests add to it while the server runs.

#include "base/json.h"

#include <QString>

#include <optional>

namespace fake {

class SeededBackend;

// Adds the newest entry to the log and announces "activity.new"; its id.
qint64 recordActivity(SeededBackend &backend, const QString &action, const QString &summary,
                      const QString &actor = QStringLiteral("operator"),
                      const std::optional<QString> &clientId = std::nullopt, const json &diff = nullptr);

}  // namespace fake
