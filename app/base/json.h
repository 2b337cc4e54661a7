#pragma once

#include <nlohmann/json.hpp>

// Ordered JSON everywhere in the data layer: records and request bodies keep
// the member order they were written in.
using json = nlohmann::ordered_json;
