#pragma once

// Tells the user when the cache file could not be used and was replaced:
// without it, a fresh, empty cache looks like lost work.

#include <QString>

class AppDb;

namespace cache_notice {

// What the notice says: what was wrong and where the old file was kept.
QString message(const QString &keptAs, const QString &reason);

// Shows the notice as an error through Feedback; when no notice host is in
// the window yet (start-up opens the cache before the first screen), as soon
// as one attaches.
void show(const QString &keptAs, const QString &reason);

// Shows the notice whenever `db` replaces its file.
void watch(AppDb *db);

}  // namespace cache_notice
