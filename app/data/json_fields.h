#pragma once

#include "base/json.h"

#include <QString>

// Reading members of a server's JSON object. Failures are models::ModelError
// (Type), worded the way the record being read words them.
namespace json_fields {

struct Wording {
    // Stands before the member's name: "preview: ".
    const char *prefix = "";
    // "\"id\" must be text" rather than "id must be text".
    bool quoted = true;
    // The whole message for a value that is not an object; without one, such
    // a value reads as having no members.
    const char *notAnObject = nullptr;
};

// The text under `key`; a missing, null or non-text member throws.
QString requiredText(const json &j, const char *key, const Wording &wording = {});

}  // namespace json_fields
