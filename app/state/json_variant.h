#pragma once

#include "base/json.h"

#include <QVariant>

namespace state_detail {

// What a JSON null that is the whole value becomes: no value (a record that
// is not there reads as undefined) or QML's null (a server's answer of null).
// A null inside an object or a list is always QML's null.
enum class WholeNull { undefined, null };

// JSON as QML reads it: objects as maps, arrays as lists, integers as qint64.
QVariant jsonToVariant(const json &value, WholeNull wholeNull = WholeNull::undefined);

// A value from QML (maps, lists, texts, numbers, a JS object) as JSON. A
// whole number given as a double is an integer, as in the JSON text Qt
// writes for it; what has no JSON form is null.
json variantToJson(const QVariant &value);

}  // namespace state_detail
