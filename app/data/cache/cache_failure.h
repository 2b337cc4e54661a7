#pragma once

#include <QString>

class DbException;

namespace cache_failure {

// The notice for a change the cache could not store, naming the cause: a
// full disk, a cache that can only be read, or else the database's own text.
QString message(const DbException &failure);

}  // namespace cache_failure
