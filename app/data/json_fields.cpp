/*
 * Reads a mandatory text member, throwing a models::ModelError in the caller's wording.
 */
#include "data/json_fields.h"

#include "data/models.h"

namespace json_fields {

QString requiredText(const json &j, const char *key, const Wording &wording) {
    // Without notAnObject, a non-object goes on to find(), which gives end(), and so fails below
    // like a missing member.
    if (wording.notAnObject && !j.is_object())
        throw models::ModelError(models::ModelError::Kind::Type, wording.notAnObject);
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) {
        const std::string name = wording.quoted ? std::string("\"") + key + "\"" : std::string(key);
        throw models::ModelError(models::ModelError::Kind::Type, wording.prefix + name + " must be text");
    }
    return QString::fromStdString(it->get_ref<const std::string &>());
}

}  // namespace json_fields
