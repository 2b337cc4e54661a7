#pragma once

// The activity log's plain rules: the server query, labels, icons, day
// groups and how an entry's change is shown. Kept apart from the screen's
// state so they read (and test) as the rules they are.

#include "base/instant.h"
#include "base/json.h"
#include "data/models.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

namespace activity {

struct FilterOption {
    QString key;
    QString label;
    QString chipLabel;  // actors only; "" for "any"
};

// In the order the filter sheet lists them.
const QList<FilterOption> &actionFilters();
const QList<FilterOption> &actorFilters();
QString actionFilterLabel(const QString &key);
QString actorChipLabel(const QString &key);

inline constexpr int pageLimit = 50;
inline constexpr int refreshLimit = 20;

// GET "/api/activity"'s query; null members are left out by the client.
json activityQuery(const std::optional<QString> &clientId, const QString &actionFilter, const QString &actorFilter,
                   const QString &searchText, int limit, std::optional<qint64> beforeId = std::nullopt);

bool isSystem(const QString &actor);
bool isClientActor(const QString &actor);
// An action that went wrong, shown in the danger colour.
bool isFailed(const QString &action);
// The icon font's glyph name for an action.
QString iconFor(const QString &action);
// "System", "Client" or "You", as a row says who acted.
QString actorWord(const QString &actor);
// As the details sheet says who acted.
QString whoLabel(const QString &actor);

// The local "Hm" time of an instant ("09:05").
QString timeText(Instant at);
// "Today", "Yesterday", or "Wednesday, December 16".
QString dayHeader(const QDate &day, const QDate &today);
QString longDay(const QDate &day);
// "Dec 16, 2026 1:05:09 PM", local.
QString whenText(Instant at);

// The row's second line without the client dot, and its accessibility label.
QString metaLine(const ActivityEntry &entry);
QString accessibleLabel(const ActivityEntry &entry);

// Entries of one local day together, groups in the order their first entry
// appears, entries keeping their order within a group.
struct GroupedEntry {
    int index;  // into the given list
    QDate day;
    int indexInGroup;
    bool groupStart;
    bool groupEnd;
};
std::vector<GroupedEntry> groupByDay(const QList<ActivityEntry> &entries);

// How a change is shown in the details sheet.
struct DiffBlock {
    QString key;
    QString before;
    QString after;
};
struct DiffView {
    enum Kind { none, blocks, changeJson, detailsJson };
    Kind kind = none;
    QString heading;  // "Change" or "Details"; "" for none
    QList<DiffBlock> items;
    QString jsonText;  // indented by two spaces
};
inline constexpr int diffValueLimit = 400;
// A value of one side: "—" when missing or null, text as it is, anything
// else as JSON; cut to the limit with "…".
QString diffValueText(const json *value);
DiffView diffView(const std::optional<json> &diff);

// The details sheet's rows as {label, value} maps ("" label: the summary).
QVariantList detailRows(const ActivityEntry &entry, const std::optional<QString> &clientName);

}  // namespace activity
